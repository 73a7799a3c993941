// Failure reports and output opening shared by orvoconv's conversions.
#include "convert.h"

#include "kvt_reader.h"
#include "kvt_status.h"
#include "open_reason.h"

namespace fw::orvoconv {

int fail(const std::string& what, const std::string& name) {
    StatusMessage((name + ": " + what).c_str(), 1);
    return kExitFailure;
}

int fail(const std::string& what) {
    StatusMessage(what.c_str(), 1);
    return kExitFailure;
}

// The reader's reason for refusing the input, or the system's when the file
// cannot be opened at all.
std::string reader_failure(const std::string& in) {
    const std::string reason = fw::tools::open_failure_reason(in);
    return reason.empty() ? std::string(OrvoReaderLastError()) : "Can't open the file: " + reason + ".";
}

// The input must be neither the output nor sit at its temporary name.
std::string open_output(tools::OutputFile& out, const Options& o, OutputUse use) {
    const std::string inputs[] = {o.in};
    return out.open(o.out, use, {inputs, {}});
}

}  // namespace fw::orvoconv
