// The external browser (BuildSettings::ExternalBrowser), started anew on one address.
#pragma once

#include <QString>

// Starts the browser detached with the address as its only argument; never waits for it.
// Answers whether the process could be started. An address that could pass for an option
// (it begins with "-") is refused.
bool StartExternalBrowser(const QString& address);
