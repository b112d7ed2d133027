// Test helper: redirects one import of a loaded module, so that a test can
// watch what the hook library calls.
#ifndef ROLVIK_TESTS_IMPORT_PATCH_H
#define ROLVIK_TESTS_IMPORT_PATCH_H

#include <windows.h>
#include <cstring>

// Points the module's import of dll!name at replacement; the old address.
inline void* PatchImport(HMODULE module, const char* dll, const char* name, void* replacement)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array carries no count here; an entry whose Name is zero ends it.
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0)
            continue;
        // Two parallel arrays: the loader overwrites FirstThunk with resolved addresses, while
        // OriginalFirstThunk still leads to the names. Both pointers advance together, so a match
        // at index 3 of one patches slot 3 of the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number, not an offset to a name, so it must be skipped
            // before the lookup below.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0)
                continue;
            DWORD old;
            // The slot may lie in a read-only page, where the write would fault.
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            // Read before the overwrite; passing it back as replacement undoes the patch.
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return previous;
        }
    }
    return nullptr;
}

#endif
