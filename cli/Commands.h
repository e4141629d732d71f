#pragma once
// The subcommands of tessaran-cli. Each returns the process's exit code.

#include <string>
#include <vector>

namespace cli {

// kJobLost: interrupted, and the last checkpoint could not be written, so
// the work since the pair on disk (if any is this job's) is lost.
enum ExitCode { kSuccess = 0, kRefused = 1, kUsage = 2, kJobLost = 3, kInterrupted = 130 };

using Args = std::vector<std::string>;

int EncodeCommand(const Args& args);
int ResumeCommand(const Args& args);
int DecodeCommand(const Args& args);
int InfoCommand(const Args& args);
int CompareCommand(const Args& args);
int SampleCommand(const Args& args);

// True when args asks for the subcommand's help.
bool WantsHelp(const Args& args);

}  // namespace cli
