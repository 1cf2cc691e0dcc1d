#pragma once

#include <span>
#include <string_view>

#include "lib/command.h"
#include "shell/app.h"
#include "shell/invocation.h"

namespace velm {

// The program's own commands, in table order.
std::span<const CommandSpec> command_table();

// Exact, byte-for-byte selection by name; nothing for any other name.
const CommandSpec* find_command(std::string_view name);

// The shell calls this for every own command. Answers true when the name is in the table (the
// call is then answered, now or from a task), false otherwise (the call is left untouched).
bool invoke_handler(shell::Invocation& call, shell::App& app);

}  // namespace velm
