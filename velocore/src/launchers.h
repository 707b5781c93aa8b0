// Hands work from the service's pages to other programs: documents to the desktop's default
// handler, the maker's member pages to the external browser. Outcomes are not examined.
#pragma once

#include <QString>

namespace Launchers {

// Paths of the maker's member pages, after "http://" + MakerSiteHost.
inline constexpr const char* JoinPagePath = "/v1/member/memberinfo/agree";
inline constexpr const char* FindIdPagePath = "/v1/member/memberinfo/findid/";
inline constexpr const char* FindPwPagePath = "/v1/member/memberinfo/findpw/";

// Opens a local path or an address with the desktop's default handler. The path goes to the
// handler exactly as given, as one argument, with no shell in between.
void OpenDocument(const QString& path);

// Starts the external browser anew on "http://" + MakerSiteHost + path.
void OpenMemberPage(const QString& path);

}  // namespace Launchers
