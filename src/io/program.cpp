/*
 * Reads and checks the command line, then sends it on: help, version and policy checks print and
 * return. A script is read whole and parsed, then either only checked or run, while a watch or a
 * single step runs at once. Runs and watches go through CarryOut, which chooses the driver
 * library, opens the log, unbuffers output and hands the work a Runner bound to a Report. A
 * failure before any access returns kInputError with its reason said.
 */
#include "io/program.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <variant>

#include "io/arguments.h"
#include "io/command_line.h"
#include "io/io_text.h"
#include "io/output.h"
#include "io/policy_command.h"
#include "io/runner.h"
#include "io/script.h"
#include "io/sim_command.h"
#include "io/system.h"
#include "port/driver_choice.h"
#include "port/port_driver.h"

namespace brimo::io {
namespace {

// Far beyond any script written by hand or generated for a test, and still
// read into memory at once, with its steps (at most some 100 MiB of them).
constexpr std::size_t kLargestScript = 16 * 1024 * 1024;

constexpr std::string_view kStandardInput = "standard input";

void Say(std::FILE* messages, std::string_view location, std::string_view text) {
  // The %.*s form prints string_views, which need not end in a null; their sizes are passed as
  // int.
  std::fprintf(messages, "brimo-io: %.*s%.*s\n", static_cast<int>(location.size()),
               location.data(), static_cast<int>(text.size()), text.data());
}

// The whole script, or nothing with the reason said.
std::optional<std::string> ReadScript(const std::string& file, std::string_view name,
                                      std::FILE* in, std::FILE* messages) {
  // A file named "-" reads the caller's input stream, which is left open below; any other file is
  // opened and closed here.
  std::FILE* stream = file == "-" ? in : std::fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    Say(messages, "", text::ScriptUnreadable(name, std::strerror(errno)));
    return std::nullopt;
  }
  std::string script;
  char buffer[1 << 16];
  std::size_t got = 0;
  // Reading stops once the text passes kLargestScript by up to one buffer, so an oversized file is
  // found without reading it all, and the check below refuses it.
  while (script.size() <= kLargestScript && (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    script.append(buffer, got);
  }
  // errno is taken before fclose, which could overwrite it.
  const int error = std::ferror(stream) != 0 ? errno : 0;
  if (stream != in) std::fclose(stream);
  if (error != 0) {
    Say(messages, "", text::ScriptUnreadable(name, std::strerror(error)));
    return std::nullopt;
  }
  if (script.size() > kLargestScript) {
    Say(messages, "", text::ScriptTooLarge(name, kLargestScript));
    return std::nullopt;
  }
  return script;
}

// Lets the unique_ptr close the log on every return path of CarryOut.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Carries out checked work (the runner's Run or Watch) with the log open.
template <typename Work>
ExitStatus CarryOut(const Options& options, std::FILE* out, std::FILE* messages, Work work) {
  std::string library;
  try {
    // A driver that cannot be chosen ends the command before the log is opened or any access is
    // made.
    library = port::ChosenDriverLibrary(options.driver);
  } catch (const port::DriverChoiceError& e) {
    Say(messages, "", text::DriverNotChosen(e.what()));
    return kInputError;
  }
  std::unique_ptr<std::FILE, CloseFile> log;
  if (!options.log_file.empty()) {
    bool fifo_without_reader = false;
    // OpenLog gives null on failure; fifo_without_reader tells a FIFO with no reader apart from a
    // failure that errno explains.
    log.reset(OpenLog(options.log_file, fifo_without_reader));
    if (!log) {
      Say(messages, "", fifo_without_reader
                            ? text::LogIsAFifoWithoutReader(options.log_file)
                            : text::LogUnopenable(options.log_file, std::strerror(errno)));
      return kInputError;
    }
  }
  port::LibraryPortDriver driver(library);
  // Report keeps data lines itself and writes them whole.
  std::setvbuf(out, nullptr, _IONBF, 0);
  Report report(options, out, IsRegularFile(out), log.get(), messages);
  Runner runner(driver, report);
  CatchInterrupts();
  const ExitStatus status = work(runner);
  // The report is flushed and finished before an interruption ends the process, so lines already
  // made still reach their reader.
  report.Flush();
  report.Finish();
  if (runner.Interrupted()) EndAsInterrupted();
  return status;
}

ExitStatus RunScriptFile(const Options& options, const RunScript& run, std::FILE* in,
                         std::FILE* out, std::FILE* messages) {
  const std::string name = run.file == "-" ? std::string(kStandardInput) : run.file;
  const std::optional<std::string> text = ReadScript(run.file, name, in, messages);
  if (!text) return kInputError;
  const Script script = ParseScript(*text, run.verify);
  // Any error refuses the whole script before a driver is chosen, so nothing is accessed; the
  // refusal gets both the count of bad lines and kMostErrorsKept.
  if (script.lines_with_errors > 0) {
    for (const ScriptError& error : script.errors) {
      Say(messages, text::Location(name, error.line), error.message);
    }
    Say(messages, "", text::ScriptRefused(name, script.lines_with_errors, kMostErrorsKept));
    return kInputError;
  }
  // A check-only run reports the count of parsed steps and returns before any driver is chosen.
  if (run.check_only) {
    std::fprintf(out, "%s\n", text::ScriptChecked(name, script.steps.size()).c_str());
    return kDone;
  }
  return CarryOut(options, out, messages,
                  [&](Runner& runner) { return runner.Run(script.steps, name); });
}

}  // namespace

ExitStatus RunProgram(std::span<const std::string> arguments, std::FILE* in, std::FILE* out,
                      std::FILE* messages) {
  Invocation invocation;
  try {
    invocation = ParseCommandLine(arguments);
  } catch (const UsageError& e) {
    Say(messages, "", text::NothingAccessed(e.what()));
    Say(messages, "", text::UsageHint());
    return kInputError;
  } catch (const InputError& e) {
    Say(messages, "", text::NothingAccessed(e.what()));
    return kInputError;
  }
  const Options& options = invocation.options;
  // Help, version, policy checks and the simulated space reset need no driver and return before
  // CarryOut.
  if (std::holds_alternative<ShowHelp>(invocation.command)) {
    std::fputs(HelpText(InstalledPolicyFile()).c_str(), out);
    return kDone;
  }
  if (std::holds_alternative<ShowVersion>(invocation.command)) {
    std::fprintf(out, "%s\n", text::Version().c_str());
    return kDone;
  }
  if (const auto* policy = std::get_if<CheckPolicy>(&invocation.command)) {
    return CheckPolicyFile(policy->file, InstalledPolicyFile(), out, messages);
  }
  if (std::holds_alternative<ResetSimulatedSpace>(invocation.command)) {
    return StartSimulatedSpaceAfresh(out, messages);
  }
  if (const auto* script = std::get_if<RunScript>(&invocation.command)) {
    return RunScriptFile(options, *script, in, out, messages);
  }
  if (const auto* watch = std::get_if<Watch>(&invocation.command)) {
    return CarryOut(options, out, messages, [&](Runner& runner) { return runner.Watch(*watch); });
  }
  // Any other command is a single step, run with an empty script name, so its messages carry no
  // location.
  const std::vector<Step> steps{std::get<Step>(invocation.command)};
  return CarryOut(options, out, messages,
                  [&](Runner& runner) { return runner.Run(steps, ""); });
}

}  // namespace brimo::io
