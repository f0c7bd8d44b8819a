// What a replaced file passes on to the file that replaces it on Windows:
// its hidden and system attributes, its owner and its access list (the DACL,
// protected from the folder's inheritance or not, as the old one was), set
// through the new file's handle. As on Linux, an owner that this process
// may not give is refused before anything is written, and
// files_keep_refusal says which file and whose.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <string.h>

#include <string>
#include <vector>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"
#include "win32_drives.h"

namespace host::win32fs {
namespace {

constexpr SECURITY_INFORMATION OWNER_AND_DACL =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The owner and access list of a file, read through its handle.
struct Security {
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;  // null: no access list, everyone may do anything
    bool protected_dacl = false;
    Security() = default;
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;
    ~Security() {
        if (sd) LocalFree(sd);
    }
};

bool read_security(HANDLE h, Security* s) {
    const DWORD error = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_AND_DACL, &s->owner, nullptr,
                                        &s->dacl, nullptr, &s->sd);
    if (error != 0) return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision;
    if (GetSecurityDescriptorControl(s->sd, &control, &revision))
        s->protected_dacl = (control & SE_DACL_PROTECTED) != 0;
    return true;
}

// Whether two access lists hold the same entries in the same order (null:
// no list at all).
bool same_acl(PACL a, PACL b) {
    if (!a || !b) return a == b;
    ACL_SIZE_INFORMATION x, y;
    return GetAclInformation(a, &x, sizeof x, AclSizeInformation) &&
           GetAclInformation(b, &y, sizeof y, AclSizeInformation) && x.AceCount == y.AceCount &&
           x.AclBytesInUse == y.AclBytesInUse && memcmp(a, b, x.AclBytesInUse) == 0;
}

// The token information `what` of `token`, in a buffer of its size.
std::vector<unsigned char> token_info(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD n = 0;
    GetTokenInformation(token, what, nullptr, 0, &n);
    std::vector<unsigned char> buf(n);
    if (n == 0 || !GetTokenInformation(token, what, buf.data(), n, &n)) buf.clear();
    return buf;
}

// Whether this process may make `owner` a file's owner, as Windows decides
// it: its own user, a group of its token that may own objects, or anyone
// with SeRestorePrivilege, which is enabled here where the token holds it.
bool may_give_owner(PSID owner) {
    // No account stands for ANONYMOUS LOGON: Wine shows it as the owner of
    // a file of another Unix user, and can give a file no such owner.
    if (IsWellKnownSid(owner, WinAnonymousSid)) return false;
    // The thread's token where it acts for another, else the process's.
    HANDLE t;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, TRUE, &t) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, &t))
        return false;
    Handle token(t);
    const std::vector<unsigned char> user = token_info(t, TokenUser);
    if (!user.empty() &&
        EqualSid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, owner))
        return true;
    const std::vector<unsigned char> groups = token_info(t, TokenGroups);
    if (!groups.empty()) {
        const auto* g = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
        for (DWORD i = 0; i < g->GroupCount; ++i)
            if ((g->Groups[i].Attributes & SE_GROUP_OWNER) &&
                !(g->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) &&
                EqualSid(g->Groups[i].Sid, owner))
                return true;
    }
    TOKEN_PRIVILEGES restore = {};
    restore.PrivilegeCount = 1;
    restore.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    return LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &restore.Privileges[0].Luid) &&
           AdjustTokenPrivileges(t, FALSE, &restore, 0, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
}

// The account's name, DOMAIN\name, else its SID as a string.
std::string account_name(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD n = 256, d = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &n, domain, &d, &use))
        return d > 0 && domain[0] ? utf8(domain) + "\\" + utf8(name) : utf8(name);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "?";
    const std::string out = utf8(text);
    LocalFree(text);
    return out;
}

}  // namespace
}  // namespace host::win32fs

// With `to` null, whether the old file's owner and access list can be read
// and given: only then is anything written.
int16_t dos_keep_attrs(const char* from, const char* to) {
    namespace w = host::win32fs;
    host::note_call(host::PlatformCall::disk_io);
    w::Resolved a, b;
    if (!from || !w::resolve(from, false, &a) || !a.is_file()) return 1;
    // READ_CONTROL alone: another program's hold of the file's data is no
    // obstacle to reading its owner and list.
    w::Handle old_file;
    w::Security want;
    if (w::open_resolved(a, READ_CONTROL, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &old_file) != 0 ||
        !w::read_security(old_file.h, &want))
        return 1;
    if (want.owner && !w::may_give_owner(want.owner)) {
        host::dosfs::record_keep_refusal({a.host, w::account_name(want.owner), ""});
        return 1;
    }
    if (!to) return 0;
    if (!w::resolve(to, false, &b) || !b.is_file()) return 1;
    // The owner is asked to be written only where it changes: an owner may
    // change the access list of its file, not always give it away.
    w::Handle probe;
    w::Security now;
    if (w::open_resolved(b, READ_CONTROL, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &probe) != 0 ||
        !w::read_security(probe.h, &now))
        return 1;
    const bool new_owner = want.owner && (!now.owner || !EqualSid(now.owner, want.owner));
    // Written only where it differs, as on Linux: Wine turns a list that it
    // is given into mode bits loosely (docs/FIDELITY.md).
    const bool new_dacl =
        new_owner || want.protected_dacl != now.protected_dacl || !w::same_acl(want.dacl, now.dacl);
    w::Handle h;
    if (w::open_resolved(b,
                         FILE_WRITE_ATTRIBUTES | GENERIC_WRITE |
                             (new_dacl ? READ_CONTROL | WRITE_DAC : 0) |
                             (new_owner ? WRITE_OWNER : 0),
                         FILE_OPEN, FILE_NON_DIRECTORY_FILE, &h) != 0)
        return 1;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                                      (new_owner ? OWNER_SECURITY_INFORMATION : 0) |
                                      (want.protected_dacl ? PROTECTED_DACL_SECURITY_INFORMATION
                                                           : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (new_dacl && SetSecurityInfo(h.h, SE_FILE_OBJECT, what, new_owner ? want.owner : nullptr,
                                    nullptr, want.dacl, nullptr) != 0)
        return 1;
    const DWORD keep = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = (b.attributes & ~keep) | (a.attributes & keep);
    if (!w::set_attributes(h.h, attributes & ~FILE_ATTRIBUTE_NORMAL)) return 1;
    return FlushFileBuffers(h.h) ? 0 : 1;
}
