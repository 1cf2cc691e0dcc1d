#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "remembered_accounts/secret_protector.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

// Marks a stored text as protected; the number is the layout's version. Texts without it were
// stored in plain form by earlier builds.
inline constexpr std::string_view kProtectedPrefix = "velm-dp1:";

// The text to store for a secret: the prefix and the sealed bytes in Base64.
Result<std::string> protect_stored_secret(const SecretProtector& protector, std::string_view plain);

// The plain text of a stored secret. A text in plain form comes back as it is; a protected one
// that cannot be opened (another user's key, a lost key, altered bytes) comes back as none.
std::optional<std::string> reveal_stored_secret(const SecretProtector& protector,
                                                std::string_view stored);

}  // namespace velm::remembered_accounts
