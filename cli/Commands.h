#pragma once
// The subcommands of tessaran-cli. Each returns the process's exit code.

#include <string>
#include <vector>

class PictureLibrary;

namespace cli {

// kJobLost: interrupted, and the last checkpoint could not be written, so
// the work since the pair on disk (if any is this job's) is lost.
enum ExitCode { kSuccess = 0, kRefused = 1, kUsage = 2, kJobLost = 3, kInterrupted = 130 };

using Args = std::vector<std::string>;

// pictures is the library every picture of another program is read and
// written through.
int EncodeCommand(const Args& args, const PictureLibrary& pictures);
int ResumeCommand(const Args& args, const PictureLibrary& pictures);
int DecodeCommand(const Args& args, const PictureLibrary& pictures);
int InfoCommand(const Args& args, const PictureLibrary& pictures);
int CompareCommand(const Args& args, const PictureLibrary& pictures);
int SampleCommand(const Args& args, const PictureLibrary& pictures);
int RdCommand(const Args& args, const PictureLibrary& pictures);
// encode --part K/N (PartCommand.cpp), and the merge of the parts.
bool AsksForPart(const Args& args);
int EncodePartCommand(const Args& args, const PictureLibrary& pictures);
int MergeCommand(const Args& args, const PictureLibrary& pictures);

// True when args asks for the subcommand's help.
bool WantsHelp(const Args& args);

}  // namespace cli
