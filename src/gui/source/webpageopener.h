#pragma once

#include <QString>

namespace sp {

class Prompter;

// Opens a web page through the prompter. Addresses come from downloaded or stored data, so
// only an http or https address with a host is handed to the desktop; anything else, or a
// desktop that will not open it, gets a warning. True when it was handed over.
bool OpenWebPage(Prompter &prompter, const QString &address);

} // namespace sp
