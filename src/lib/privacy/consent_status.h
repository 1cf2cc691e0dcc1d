#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/consent_store.h"

namespace velm::privacy {

// A kind the pages ask about, after trimming: "microphone", "location", or the camera as
// "camera" or "webcam" (the front end sends both).
struct PrivacyKind {
  std::string_view consent_word;      // the consent store's key name
  std::string_view settings_address;  // the Settings app's privacy page
};
std::optional<PrivacyKind> privacy_kind(std::string_view kind);

// "enabled", "disabled", "not_determined" for a consent text (trimmed, ASCII case folded);
// nothing for any other text.
std::optional<std::string_view> consent_value_to_status(std::string_view value);

// A registry value as text: the text types only (UTF-16LE, invalid units as U+FFFD, trailing
// NULs dropped, the NULs between REG_MULTI_SZ lines as line feeds).
std::optional<std::string> consent_value_text(const platform::RegistryValue& value);

// The status this program's own entry under the desktop-apps key records, the best-ranked
// entry winning (exact path, then path within the name, then the file name; the first of a
// rank). `executable` is the program's full path.
std::optional<std::string_view> read_app_consent_value(
    const platform::ConsentStore& store, platform::RegistryRoot root, std::string_view consent_word,
    const std::optional<std::string>& executable);

// The answer of get_windows_privacy_permission_status for a valid kind: any general denial
// first, then this program's own entry, then any general allowance, else "not_determined".
std::string_view consent_status(const platform::ConsentStore& store, std::string_view consent_word,
                                const std::optional<std::string>& executable);

}  // namespace velm::privacy
