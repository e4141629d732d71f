// tessaran-cli: the codec and the files of the workbench from a terminal.

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/ShownNames.h"
#include "codec/dsp/Kernels.h"
#include "foreign/ForeignPictures.h"
#include "generated/Version.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Message.h"
#include "platform/SafeFile.h"

namespace {

const char* const kUsage =
    "usage: tessaran-cli COMMAND [ARGS]\n"
    "       tessaran-cli --version\n"
    "\n"
    "  encode PICTURE OUT.tsi   compress a picture (BMP, TIFF, PNG, JPEG, PGM, ...)\n"
    "  resume JOB.tmp OUT.tsi   continue an encoding from its checkpoint\n"
    "  decode IN.tsi OUT        decode a compressed file into a BMP, PNG or PGM\n"
    "  info FILE                tell what a file holds and its header values\n"
    "  compare A B              mean squared error and PSNR of two pictures\n"
    "  sample OUT               write a sample picture drawn by the program\n"
    "  rd PICTURE|FOLDER...     rate and distortion against JPEG, WebP and AVIF\n"
    "  merge PARTS... OUT.tsi   put the parts of 'encode --part K/N' together\n"
    "\n"
    "'-' is standard input where a command reads a picture or a compressed\n"
    "file, and standard output where it writes one; ./- names a file '-'.\n"
    "Every command takes --max-memory SIZE (bytes, or with K, M, G): the most\n"
    "memory a file may make it take, checked before anything is allocated\n"
    "(default: half of the machine's physical memory).\n"
    "\n"
    "'tessaran-cli COMMAND --help' (or -h) describes each command.\n";

// The version, and the search kernels this CPU runs with the one the
// encoders use (TESSARAN_KERNEL may force one), so a report of a slow or odd
// run says what ran.
void PrintVersion() {
    std::printf("tessaran-cli %s\n", TESSARAN_VERSION);
    std::printf("encoder %s\n", dsp::KernelDescription().c_str());
}

// Takes --max-memory SIZE (or --max-memory=SIZE) out of a command's
// arguments, before any "--", into the memory budget.
cli::Args TakeMemoryBudget(cli::Args args) {
    cli::Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        std::optional<std::string> text;
        if (arg == "--max-memory") {
            if (i + 1 >= args.size()) throw cli::UsageError("--max-memory needs a value");
            text = args[++i];
        } else if (arg.rfind("--max-memory=", 0) == 0) {
            text = arg.substr(13);
        } else {
            rest.push_back(arg);
            continue;
        }
        const auto bytes = platform::ParseByteSize(*text);
        if (!bytes || *bytes == 0)
            throw cli::UsageError("--max-memory takes a size such as 512M or 4G, not '" + *text + "'");
        platform::SetMemoryBudget(*bytes);
    }
    return rest;
}

}  // namespace

int main(int argc, char** argv) {
    // The readers' messages ("Read error", "Service unknown for ...") go to
    // standard error, word for word as the application shows them.
    platform::SetMessageSink([](const std::string& text, platform::MessageIcon) {
        std::fprintf(stderr, "tessaran-cli: %s\n", cli::Shown(text).c_str());
    });
    // Killed by a signal, a command leaves no half-written file behind.
    platform::RemoveTemporariesOnSignals();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? cli::kUsage : cli::kSuccess;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion();
        return cli::kSuccess;
    }
    const std::string command = argv[1];
    // The picture library of the tool, handed to every command.
    const PictureLibrary& pictures = ForeignPictures();
    try {
        const cli::Args args = TakeMemoryBudget(cli::Args(argv + 2, argv + argc));
        if (command == "encode" && cli::AsksForPart(args)) return cli::EncodePartCommand(args, pictures);
        if (command == "encode") return cli::EncodeCommand(args, pictures);
        if (command == "resume") return cli::ResumeCommand(args, pictures);
        if (command == "decode") return cli::DecodeCommand(args, pictures);
        if (command == "info") return cli::InfoCommand(args, pictures);
        if (command == "compare") return cli::CompareCommand(args, pictures);
        if (command == "sample") return cli::SampleCommand(args, pictures);
        if (command == "rd") return cli::RdCommand(args, pictures);
        if (command == "merge") return cli::MergeCommand(args, pictures);
        std::fprintf(stderr, "tessaran-cli: unknown command '%s'\n\n%s", cli::Shown(command).c_str(), kUsage);
        return cli::kUsage;
    } catch (const cli::UsageError& e) {
        std::fprintf(stderr, "tessaran-cli %s: %s (see 'tessaran-cli %s --help')\n", command.c_str(),
                     cli::Shown(e.what()).c_str(), command.c_str());
        return cli::kUsage;
    } catch (const cli::FileNameRefusal& e) {
        std::fprintf(stderr, "tessaran-cli %s: refused: %s\n", command.c_str(), cli::Shown(e.what()).c_str());
        return cli::kUsage;
    } catch (const platform::FileError& e) {
        // Standard input by its device name is a pipe the readers will not
        // wait on; '-' reads it whole.
        const bool standardInput = e.path() == "/dev/stdin" || e.path() == "/dev/fd/0" || e.path() == "/proc/self/fd/0";
        std::fprintf(stderr, "tessaran-cli: %s: %s%s\n", cli::Shown(e.path()).c_str(), e.reason().c_str(),
                     standardInput ? "; '-' reads standard input" : "");
        return cli::kRefused;
    } catch (const platform::OverBudget& e) {
        std::fprintf(stderr, "tessaran-cli: %s (--max-memory)\n", e.what());
        return cli::kRefused;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tessaran-cli: out of memory\n");
        return cli::kRefused;
    } catch (const std::length_error&) {
        // A buffer larger than the process can address at all (a 32-bit
        // one, with --max-memory above its address space).
        std::fprintf(stderr, "tessaran-cli: out of memory\n");
        return cli::kRefused;
    }
}
