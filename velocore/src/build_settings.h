// Hosts and the external browser, fixed when the program is built. A host may carry a port.
#pragma once

namespace BuildSettings {

extern const char* const ServiceHost;      // the bid-analysis service
extern const char* const MakerSiteHost;    // the maker's web site and member pages
extern const char* const PortalHost;       // the e-procurement portal's web server
extern const char* const PortalDomain;     // the portal's domain, which PortalHost ends with
extern const char* const ExternalBrowser;  // program name or path of the external browser

}  // namespace BuildSettings
