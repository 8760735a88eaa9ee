#include "core/link/iport.h"

#include "core/diag.h"

namespace vorn::link {

Status IPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= connections().size())
        return {Failure::DeviceNotFound};
    return _open(static_cast<std::size_t>(idx));
}

void IPort::close()
{
    if (!isclosed())
        _close();
}

bool IPort::closedNow()
{
    if (!isclosed())
        return false;
    if (!words_.closed.empty())
        diag::say(words_.closed);
    return true;
}

void IPort::endAfterFailure(std::string_view line)
{
    if (isclosed())
        return;
    if (!line.empty())
        diag::say(line);
    _drop();
}

WriteResult IPort::write(std::string_view data)
{
    if (closedNow())
        return failed<std::size_t>(Failure::NotOpen);
    WriteResult sent = _write(data);
    if (!sent)
        endAfterFailure(words_.writeFailed);
    return sent;
}

ReadResult IPort::read(std::size_t bufferSize)
{
    std::string data;
    const Status status = readAppend(data, bufferSize);
    return {status.why, std::move(data), status.detail};
}

Status IPort::readAppend(std::string& into, std::size_t bufferSize)
{
    if (closedNow())
        return {Failure::NotOpen};
    Status got = _readAppend(into, bufferSize);
    if (!got)
        endAfterFailure(words_.readFailed);
    return got;
}

} // namespace vorn::link
