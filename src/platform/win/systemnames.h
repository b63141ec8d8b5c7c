#pragma once

#include <string>

// The names of the computer and of the user, in plain C++ without Qt. Windows only.
namespace papyrant::win {

// The computer's name as GetComputerNameW gives it (at most 15 characters); empty when the call
// fails.
std::u16string computerName();

// The user the program runs as (GetUserNameW, at most 256 characters); empty when the call
// fails.
std::u16string userName();

} // namespace papyrant::win
