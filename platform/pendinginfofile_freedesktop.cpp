// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pendinginfofile_freedesktop.h"

#include "platform/trashfolders_freedesktop.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace Freedesktop {

PendingInfoFile &PendingInfoFile::operator=(PendingInfoFile &&other) noexcept
{
    if (this != &other) {
        takeBack();
        m_trash = other.m_trash;
        m_target = other.m_target;
        m_heldOpen = other.m_heldOpen;
        m_nameless = std::exchange(other.m_nameless, -1);
        m_unfinished = std::exchange(other.m_unfinished, QByteArray());
        m_name = std::exchange(other.m_name, QByteArray());
    }
    return *this;
}

PendingInfoFile::Written PendingInfoFile::write(const QByteArray &content, bool withoutName, bool mayWait)
{
    const int folder = m_target->journal().folder(*m_target);
    if (withoutName) {
        // Made in the run's own folder rather than in info/, where it is
        // linked all the same: a file system places a new file near the
        // folder it is made in, and about an info/ of a million entries
        // ext4 finds every group full and searches past them for each
        // one, which made a run into such a trash a sixth slower.
        const int fd =
            ::openat(folder >= 0 ? folder : m_target->info.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            return writeNameless(fd, content);
        const int error = errno;
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT)
            m_target->refuseNamelessFiles(); // not on this file system
        else if (error != EMFILE && error != ENFILE)
            return Written::Failed;
        // Short of descriptors, or without files of no name: written the
        // other way, which holds none once written.
    }
    return writeNamed(folder, content, mayWait);
}

PendingInfoFile::Written PendingInfoFile::writeNameless(int fd, const QByteArray &content)
{
    m_nameless = fd;
    m_heldOpen->opened();
    return writeAll(fd, content) ? Written::Done : Written::Failed;
}

PendingInfoFile::Written PendingInfoFile::writeNamed(int folder, const QByteArray &content, bool mayWait)
{
    const QByteArray name = m_trash->unfinishedInfoName();
    Fd info(folder < 0
                ? -1
                : ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info.isValid())
        return mayWait && (errno == EMFILE || errno == ENFILE) ? Written::Later : Written::Failed;
    m_unfinished = name;
    const bool complete = writeAll(info.get(), content);
    const int writeError = errno;
    if (::close(info.release()) != 0 || !complete) {
        if (!complete)
            errno = writeError;
        return Written::Failed;
    }
    return Written::Done;
}

int PendingInfoFile::takeName(const QByteArray &infoName)
{
    int result;
    if (!m_name.isEmpty()) {
        result = renameNoReplace(m_target->info.get(), m_name.constData(), m_target->info.get(), infoName.constData());
    } else if (m_nameless >= 0) {
        result = linkNameless(m_nameless, m_target->info.get(), infoName.constData());
    } else {
        result = renameNoReplace(m_target->journal().folderIfMade(), m_unfinished.constData(), m_target->info.get(),
                                 infoName.constData(), OldName::OursAlone);
    }
    if (result != 0)
        return result;
    m_name = infoName;
    m_unfinished.clear();
    closeNameless(); // named now: its descriptor is no longer needed
    return 0;
}

void PendingInfoFile::keep()
{
    closeNameless();
    m_unfinished.clear();
    m_name.clear();
}

void PendingInfoFile::takeBack()
{
    closeNameless();
    if (!m_unfinished.isEmpty())
        m_trash->removeInfoFile(m_target, m_unfinished, true);
    if (!m_name.isEmpty())
        m_trash->removeInfoFile(m_target, m_name);
    m_unfinished.clear();
    m_name.clear();
}

void PendingInfoFile::closeNameless()
{
    if (m_nameless < 0)
        return;
    ::close(m_nameless);
    m_nameless = -1;
    m_heldOpen->closed();
}

} // namespace Freedesktop
