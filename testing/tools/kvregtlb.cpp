// Registers (or with /u unregisters) a type library file, as the host's
// installer does for its own Plexane.tlb.
#include <windows.h>
#include <oleauto.h>
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    bool unreg = argc > 2 && wcscmp(argv[1], L"/u") == 0;
    if (argc < 2 || (unreg && argc < 3)) {
        fprintf(stderr, "usage: kvregtlb [/u] file.tlb\n");
        return 2;
    }
    const wchar_t* file = argv[unreg ? 2 : 1];
    wchar_t full[MAX_PATH];
    // Registration stores this path in the registry, where a relative one would depend on the
    // current folder of whoever loads the library later.
    GetFullPathNameW(file, MAX_PATH, full, nullptr);
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads without registering, which leaves that choice to the branches below.
    HRESULT hr = LoadTypeLibEx(full, REGKIND_NONE, &lib);
    if (FAILED(hr)) {
        fprintf(stderr, "kvregtlb: cannot load %ls (0x%08lx)\n", full, hr);
        return 1;
    }
    if (unreg) {
        // Unregistering goes by GUID, version, locale and system kind, read from the file itself,
        // so the file must still be loadable.
        TLIBATTR* a = nullptr;
        lib->GetLibAttr(&a);
        hr = UnRegisterTypeLib(a->guid, a->wMajorVerNum, a->wMinorVerNum, a->lcid, a->syskind);
        lib->ReleaseTLibAttr(a);
    } else {
        hr = RegisterTypeLib(lib, full, nullptr);
    }
    lib->Release();
    if (FAILED(hr)) {
        fprintf(stderr, "kvregtlb: failed 0x%08lx\n", hr);
        return 1;
    }
    return 0;
}
