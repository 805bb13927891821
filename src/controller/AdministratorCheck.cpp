// Whether this process runs with administrator rights (SetupController::IsAdministrator): an
// access check of its token against a descriptor that grants the Administrators group alone.
#include <windows.h>

#include "controller/SetupController.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

// Builds a descriptor whose only entry allows Administrators read and write, then asks AccessCheck
// whether this token may read. The answer is true only when the access is granted. A failure at
// any step, including allocation, leaves the answer false.
bool TokenPassesAdministratorCheck(HANDLE token) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  // These two rights are private bits of this descriptor. The mapping at 46 maps generic read to
  // 1, generic write to 2 and generic all to 3.
  constexpr DWORD kReadAccess = 1;
  constexpr DWORD kWriteAccess = 2;
  bool answer = false;
  PSECURITY_DESCRIPTOR descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  // Room for the ACL header plus one allow entry carrying the Administrators SID.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(administrators);
  PACL acl = static_cast<PACL>(LocalAlloc(LPTR, aclSize));
  // The && chain stops at the first failing call, so the check runs only on a complete descriptor.
  // AccessCheck needs the owner and the group set as well as the DACL.
  if (descriptor && acl && InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      InitializeAcl(acl, aclSize, ACL_REVISION) &&
      AddAccessAllowedAce(acl, ACL_REVISION, kReadAccess | kWriteAccess, administrators) &&
      SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) &&
      SetSecurityDescriptorGroup(descriptor, administrators, FALSE) &&
      SetSecurityDescriptorOwner(descriptor, administrators, FALSE) &&
      IsValidSecurityDescriptor(descriptor)) {
    GENERIC_MAPPING mapping = {kReadAccess, kWriteAccess, 0, kReadAccess | kWriteAccess};
    BYTE privilegeBuffer[20] = {};
    DWORD privilegeLength = sizeof(privilegeBuffer);
    DWORD granted = 0;
    BOOL status = FALSE;
    // A false return from the call itself, for example for a token it cannot use, leaves the
    // answer false rather than reporting an error.
    if (AccessCheck(descriptor, token, kReadAccess, &mapping,
                    reinterpret_cast<PPRIVILEGE_SET>(privilegeBuffer), &privilegeLength, &granted,
                    &status)) {
      answer = status != FALSE;
    }
  }
  // Freed whether or not the check ran; the SID goes last because the descriptor and the ACL both
  // refer to it.
  if (acl) LocalFree(acl);
  if (descriptor) LocalFree(descriptor);
  FreeSid(administrators);
  return answer;
}

// The thread impersonates its own process for the check and always reverts afterwards, so
// a failed check never leaves the worker thread impersonating.
bool SetupController::IsAdministrator() {
  if (!ImpersonateSelf(SecurityImpersonation)) return false;
  ScopedHandle token;
  // OpenAsSelf is FALSE, so the token is opened in the impersonated context. ERROR_NO_TOKEN means
  // the thread has none, and only then is the process token tried.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, token.Receive())) {
    if (GetLastError() != ERROR_NO_TOKEN ||
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) {
      RevertToSelf();
      return false;
    }
  }
  const bool passed = TokenPassesAdministratorCheck(token.get());
  // The result counts only when reverting also worked, so a thread left impersonating reports
  // false.
  const bool reverted = RevertToSelf() != FALSE;
  return passed && reverted;
}

}  // namespace zelvane
