#pragma once

// The stand-in for opening a page of the system settings by its Windows
// address ("ms-settings:privacy-webcam", "ms-settings:privacy-microphone").
// Linux has no such addresses and no settings program every desktop shares:
// by default nothing is started and the answer is false. Tests and the host
// install an opener that records the page instead.

#include <functional>
#include <string>

namespace yqos {

using SettingsPageOpener = std::function<bool(const std::string &page)>;

// True when a page was opened. The installed opener answers when there is
// one; otherwise false, and no program is started.
bool OpenSettingsPage(const std::string &page);

// Installs the opener; an empty one restores the default.
void SetSettingsPageOpener(SettingsPageOpener opener);

} // namespace yqos
