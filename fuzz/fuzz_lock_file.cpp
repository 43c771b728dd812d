// Another program's lock file, any bytes up to the 128 the port check reads. The number read
// is 0 or one a process can have, and a number in the usual form (ten wide with a line end)
// reads back the same.
#include "FuzzCheck.h"
#include "PortLock.h"

#include <limits>
#include <sys/types.h>

using namespace kestavon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content = fuzz::bytes(data, size);
    const long pid = lockingProcess(content);
    FUZZ_CHECK(pid >= 0 && pid <= std::numeric_limits<pid_t>::max());
    if (pid > 0) {
        FUZZ_CHECK(lockingProcess(QByteArray::number(pid).rightJustified(10, ' ') + '\n') == pid);
    }
    return 0;
}
