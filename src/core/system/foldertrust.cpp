#include "core/system/foldertrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
bool othersMayWrite(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool userOrRoot(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

// Who may own the last level of a chain: the copies' folders are the
// user's own; an installation's folder may be root's too.
enum class LastOwner { User, UserOrRoot };

// Judges the levels of an absolute, clean path from the root down, up to the
// first one that is not there (or is no folder): those the launcher creates.
FolderTrust::Verdict judgeChain(const QString &path, LastOwner lastOwner = LastOwner::User)
{
    QStringList levels;
    for (QString level = path;; level = QFileInfo(level).path()) {
        levels.prepend(level);
        if (QFileInfo(level).isRoot() || level == QFileInfo(level).path())
            break;
    }
    for (int i = 0; i < levels.size(); ++i) {
        const QByteArray name = QFile::encodeName(levels.at(i));
        struct stat entry;
        struct stat folder;
        if (::lstat(name.constData(), &entry) != 0 || ::stat(name.constData(), &folder) != 0
            || !S_ISDIR(folder.st_mode))
            break;
        const bool last = i == levels.size() - 1;
        // A link is as safe as the folder it stands in, provided its owner
        // cannot swap it there.
        if (!userOrRoot(entry.st_uid) || !userOrRoot(folder.st_uid))
            return FolderTrust::Verdict::SharedFolder;
        if (last) {
            const bool owned = lastOwner == LastOwner::UserOrRoot ? userOrRoot(folder.st_uid)
                                                                  : folder.st_uid == ::geteuid();
            if (!owned || othersMayWrite(folder))
                return FolderTrust::Verdict::SharedFolder;
        } else if (othersMayWrite(folder) && !(folder.st_mode & S_ISVTX)) {
            return FolderTrust::Verdict::SharedFolder;
        }
    }
    return FolderTrust::Verdict::Trusted;
}

// The path as written and the path its links lead to.
FolderTrust::Verdict judgeBothChains(const QString &folder, LastOwner lastOwner)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (judgeChain(path, lastOwner) != FolderTrust::Verdict::Trusted)
        return FolderTrust::Verdict::SharedFolder;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty() && real != path
        && judgeChain(real, lastOwner) != FolderTrust::Verdict::Trusted)
        return FolderTrust::Verdict::SharedFolder;
    return FolderTrust::Verdict::Trusted;
}
#endif

#ifdef Q_OS_WIN
// The rights that let an account change, replace or remove a file or a
// folder (a folder's "add file", "add subfolder" and "delete child" are its
// write, append and delete-child rights).
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD
                                      | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE
                                      | GENERIC_ALL;

// The accounts an installation may let change its files: the user, the
// system and its administrators, and the servicing account that owns
// Windows' own files.
class TrustedAccounts
{
public:
    TrustedAccounts()
    {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            m_user.resize(size);
            if (size == 0 || !::GetTokenInformation(token, TokenUser, m_user.data(), size, &size))
                m_user.clear();
            ::CloseHandle(token);
        }
        addWellKnown(WinLocalSystemSid);
        addWellKnown(WinBuiltinAdministratorsSid);
        PSID installer = nullptr;
        // NT SERVICE\TrustedInstaller
        if (::ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
            const DWORD length = ::GetLengthSid(installer);
            const BYTE *bytes = static_cast<const BYTE *>(installer);
            m_others.emplace_back(bytes, bytes + length);
            ::LocalFree(installer);
        }
    }

    bool contains(PSID sid) const
    {
        if (!m_user.empty()
            && ::EqualSid(reinterpret_cast<const TOKEN_USER *>(m_user.data())->User.Sid, sid))
            return true;
        for (const std::vector<BYTE> &known : m_others) {
            if (::EqualSid(const_cast<BYTE *>(known.data()), sid))
                return true;
        }
        return false;
    }

private:
    void addWellKnown(WELL_KNOWN_SID_TYPE type)
    {
        std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
        DWORD size = DWORD(sid.size());
        if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
            sid.resize(size);
            m_others.push_back(sid);
        }
    }

    std::vector<BYTE> m_user; // a TOKEN_USER
    std::vector<std::vector<BYTE>> m_others;
};

// Whether the security descriptor of the file or folder at path lets no
// account but the trusted ones change it: its owner is one of them (an
// owner may always rewrite the rights), and no entry that applies to the
// object itself grants another account a right to change it. An entry of
// CREATOR OWNER counts only where it is inherit-only (it then applies to
// what is created inside, not to the object). Denying entries only take
// rights away and are passed over; a descriptor that cannot be read, or an
// entry of a kind not known here that allows, counts against the object.
bool onlyTrustedMayChange(const QString &path, const TrustedAccounts &trusted)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    // No list at all grants everyone everything.
    bool trustedOnly = owner && dacl && trusted.contains(owner);
    for (DWORD i = 0; trustedOnly && i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            trustedOnly = false;
            break;
        }
        const ACE_HEADER *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE
            || header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE
            || header->AceType == SYSTEM_AUDIT_ACE_TYPE || header->AceType == SYSTEM_ALARM_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            trustedOnly = false;
            break;
        }
        const ACCESS_ALLOWED_ACE *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if ((allowed->Mask & kChangeRights) != 0 && !trusted.contains(sid))
            trustedOnly = false;
    }
    ::LocalFree(descriptor);
    return trustedOnly;
}
#endif

} // namespace

FolderTrust::Verdict FolderTrust::judge(const QString &folder, const QString &copyPath)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    Q_UNUSED(copyPath)
    return Verdict::Trusted;
#else
    if (judgeBothChains(folder, LastOwner::User) != Verdict::Trusted)
        return Verdict::SharedFolder;
    struct stat copy;
    if (!copyPath.isEmpty() && ::lstat(QFile::encodeName(copyPath).constData(), &copy) == 0
        && copy.st_uid != ::geteuid())
        return Verdict::ForeignCopy;
    return Verdict::Trusted;
#endif
}

FolderTrust::Verdict FolderTrust::judgeInstalled(const QString &folder, const QString &file)
{
#ifdef Q_OS_WIN
    // Here the copies' own rule (the hold) does not keep an installation
    // folder's other files, nor its rights, from another account: the
    // folder's and the file's security descriptors are read.
    const TrustedAccounts trusted;
    if (!onlyTrustedMayChange(QDir::cleanPath(folder), trusted))
        return Verdict::SharedFolder;
    return onlyTrustedMayChange(file, trusted) ? Verdict::Trusted : Verdict::ForeignCopy;
#else
    if (judgeBothChains(folder, LastOwner::UserOrRoot) != Verdict::Trusted)
        return Verdict::SharedFolder;
    // The file as it stands: a link in its place is no installed file.
    struct stat entry;
    if (::lstat(QFile::encodeName(file).constData(), &entry) != 0 || !S_ISREG(entry.st_mode)
        || !userOrRoot(entry.st_uid) || othersMayWrite(entry))
        return Verdict::ForeignCopy;
    return Verdict::Trusted;
#endif
}

void FolderTrust::narrow(const QString &folder, Openness openness)
{
#ifdef Q_OS_WIN
    // The user's profile folders are the user's alone by their rights.
    Q_UNUSED(folder)
    Q_UNUSED(openness)
#else
    const int fd = ::open(QFile::encodeName(QDir::cleanPath(folder)).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const mode_t kept = openness == Openness::OwnerOnly ? 0700 : 07755;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & ~kept & 07777) != 0)
        ::fchmod(fd, st.st_mode & kept);
    ::close(fd);
#endif
}
