#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

namespace varnholt::test {

// While it lives, writing a file beyond `bytes` fails (EFBIG), as writing to a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        _ok = getrlimit(RLIMIT_FSIZE, &_saved) == 0;
        rlimit limited = _saved;
        limited.rlim_cur = bytes;
        _ok = _ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const
    {
        return _ok;
    }

private:
    rlimit _saved = {};
    bool _ok = false;
};

} // namespace varnholt::test
#endif
