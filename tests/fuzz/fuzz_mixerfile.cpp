// A mixer file from anywhere: whatever its bytes, the check answers without a crash, and a file
// it takes is one the program can write and take back unchanged.
#include "MixerFiles.h"
#include "fuzz_support.h"

#include <string_view>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const mixerfiles::Checked c = mixerfiles::checkText(std::string_view(reinterpret_cast<const char*>(data), size));
    require(c.ok() != c.file.is_null());
    if (!c.ok())
    {
        require(!c.why.empty());
        return 0;
    }
    const mixerfiles::Checked again = mixerfiles::checkText(mixerfiles::fileText(c.file));
    require(again.ok() && again.file == c.file);
    return 0;
}
