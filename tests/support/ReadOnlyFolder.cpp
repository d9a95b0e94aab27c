/*
 * Makes a folder unwritable for the object's lifetime. chmod first drops its write bits. When the
 * calling thread holds a DAC-override capability in its effective set, that set is saved and the
 * bits are cleared. A probe file then checks the result. The destructor restores the saved
 * effective sets before setting mode 0700, so the folder ends owner-writable.
 */
#include "ReadOnlyFolder.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Capabilities are per thread on Linux; pid 0 is the calling thread.
bool capabilities(__user_cap_data_struct data[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct data[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

// Both capabilities are numbered below 32, so they sit in the first of the two 32-bit words; the
// second word is saved but never altered.
const unsigned kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &path) : m_path(path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0555) != 0) {
        m_failure = QStringLiteral("chmod failed");
        return;
    }
    __user_cap_data_struct caps[2] = {};
    // Nothing is lowered for a thread without these bits; m_capsLowered then stays false and the
    // destructor leaves capabilities alone.
    if (capabilities(caps) && (caps[0].effective & kOverrideBits)) {
        m_savedEffective[0] = caps[0].effective;
        m_savedEffective[1] = caps[1].effective;
        caps[0].effective &= ~kOverrideBits;
        m_capsLowered = setCapabilities(caps);
        if (!m_capsLowered)
            m_failure = QStringLiteral("could not give up CAP_DAC_OVERRIDE");
    }
    const QString probe = path + QStringLiteral("/.probe");
    QFile file(probe);
    // A probe that opens proves the folder still writable; it is removed at once, and an earlier
    // message is kept since it names the cause.
    if (file.open(QIODevice::WriteOnly)) {
        file.close();
        QFile::remove(probe);
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("a file could still be created in ") + path;
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // Only the effective sets are written back; clearing an effective bit keeps it permitted,
    // which lets capset raise it again.
    if (m_capsLowered) {
        __user_cap_data_struct caps[2] = {};
        if (capabilities(caps)) {
            caps[0].effective = m_savedEffective[0];
            caps[1].effective = m_savedEffective[1];
            setCapabilities(caps);
        }
    }
    ::chmod(QFile::encodeName(m_path).constData(), 0700);
}
