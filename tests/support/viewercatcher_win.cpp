/*
 * Points the shell's open command for .bmp and .png at a recorder program, whose output file
 * opened() polls for one path per line. The constructor saves each extension's earlier default
 * before replacing it, and the destructor puts those back. A named mutex is held around the whole
 * of this, since the registry entries are shared between processes.
 */
#include "support/viewercatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>
#include <shlobj.h>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {
namespace {

const wchar_t* const kProgId = L"VornTest.Viewer";
// The kinds of file a capture saves.
const wchar_t* const kExtensions[] = {L".bmp", L".png"};

void setDefault(const std::wstring& key, const std::wstring& value)
{
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr)
        != ERROR_SUCCESS)
        return;
    // REG_SZ data is sized in bytes with its terminating null: the 15 characters of kProgId make
    // 32.
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

std::wstring readDefault(const std::wstring& key)
{
    wchar_t buf[512];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return {};
    return buf;
}

// Tests run in parallel under one wineserver and share its associations, so a catcher
// holds it alone, across processes, for as long as it lives.
class AssociationLock {
public:
    AssociationLock() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\VornTestViewerAssociation"))
    {
        if (mutex_)
            WaitForSingleObject(mutex_, INFINITE); // an abandoned lock is granted too
    }
    ~AssociationLock()
    {
        if (mutex_) {
            // Only the thread that took a mutex can release it, so a catcher has to be destroyed
            // on the thread that made it.
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }
    AssociationLock(const AssociationLock&) = delete;
    AssociationLock& operator=(const AssociationLock&) = delete;

private:
    HANDLE mutex_;
};

} // namespace

struct ViewerCatcher::Impl {
    // Declared first, so it is taken before the other members exist and released after the
    // destructor's body has restored the associations.
    AssociationLock lock;
    QTemporaryDir dir;
    QString record = dir.filePath(QStringLiteral("opened.txt"));
    std::vector<std::pair<std::wstring, std::wstring>> earlier; // the associations the test borrows
};

ViewerCatcher::ViewerCatcher() : impl_(std::make_unique<Impl>())
{
    // Each part is quoted so that spaces do not split it; the shell puts the opened file's path in
    // place of %1.
    const std::wstring command = L"\"" + QString::fromUtf8(VORN_OPEN_RECORDER_EXE).toStdWString() + L"\" \""
                                 + QDir::toNativeSeparators(impl_->record).toStdWString() + L"\" \"%1\"";
    setDefault(std::wstring(kProgId) + L"\\shell\\open\\command", command);
    for (const wchar_t* extension : kExtensions) {
        impl_->earlier.emplace_back(extension, readDefault(extension));
        setDefault(extension, kProgId);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

ViewerCatcher::~ViewerCatcher()
{
    // An empty earlier value stands for an extension that had no default, so its key goes away.
    for (const auto& [extension, earlier] : impl_->earlier) {
        if (earlier.empty())
            RegDeleteTreeW(HKEY_CLASSES_ROOT, extension.c_str());
        else
            setDefault(extension, earlier);
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

QStringList ViewerCatcher::opened(int expected) const
{
    // The whole file is read again on each poll; until the recorder has made it, the list stays
    // empty.
    QStringList paths;
    // Whether all came shows in what is returned.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QFile f(impl_->record);
            if (f.open(QIODevice::ReadOnly))
                paths = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return paths.size() >= expected;
        },
        10000));
    return paths;
}

} // namespace vorn::test
