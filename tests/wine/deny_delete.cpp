// deny_delete KEY...: makes each key under HKEY_CLASSES_ROOT one that
// RegDeleteKeyA refuses with ERROR_ACCESS_DENIED, as a key the caller has
// no right to delete.
//
// Each key gets SYSTEM as its owner, since an owner may always delete, and a
// DACL that denies DELETE to Everyone and allows Everyone all else, so that
// the tests can still read it.  The 64-bit view is the one changed, as a
// 64-bit installer writes the registration.  Wine keeps the rule only for
// as long as the prefix's wineserver runs.
//
// Exits 0 when every key was changed; otherwise names the key and the
// error on standard error and exits 1.
#include <windows.h>

#include <cstdio>

int
main(int argc, char **argv)
{
	static const SECURITY_INFORMATION what =
	    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
	SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
	SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
	PSID system = nullptr, everyone = nullptr;
	if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system) ||
	    !AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
		std::fprintf(stderr, "deny_delete: AllocateAndInitializeSid: %lu\n", GetLastError());
		return 1;
	}

	// Deny before allow: the order in which Windows reads them.
	alignas(DWORD) static BYTE acl_bytes[512];
	PACL acl = reinterpret_cast<PACL>(acl_bytes);
	SECURITY_DESCRIPTOR sd;
	if (!InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) ||
	    !AddAccessDeniedAce(acl, ACL_REVISION, DELETE, everyone) ||
	    !AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS & ~DELETE, everyone) ||
	    !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
	    !SetSecurityDescriptorOwner(&sd, system, FALSE) ||
	    !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) {
		std::fprintf(stderr, "deny_delete: building the security descriptor: %lu\n", GetLastError());
		return 1;
	}

	int status = 0;
	for (int i = 1; i < argc; i++) {
		HKEY key;
		LONG error = RegOpenKeyExA(HKEY_CLASSES_ROOT, argv[i], 0,
		    WRITE_OWNER | WRITE_DAC | KEY_WOW64_64KEY, &key);
		if (error == ERROR_SUCCESS) {
			error = RegSetKeySecurity(key, what, &sd);
			RegCloseKey(key);
		}
		if (error != ERROR_SUCCESS) {
			std::fprintf(stderr, "deny_delete: HKEY_CLASSES_ROOT\\%s: error %ld\n", argv[i], error);
			status = 1;
		}
	}
	FreeSid(system);
	FreeSid(everyone);
	return status;
}
