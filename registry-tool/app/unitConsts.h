// The registry defragmenter's typed constants: program title and version, folders, web addresses,
// the My Computer shell key with its verbs, settings keys and the command-line options.
#pragma once

#include <windows.h>

namespace tessa {

extern const wchar_t* const ProgramTitle;
extern const wchar_t* const VersionText;
extern const wchar_t* const LanguageFolder;

// Host names of the product's and the maker's web sites.
extern const wchar_t* const ProductSite;
extern const wchar_t* const MakerSite;

// Without a scheme; callers append the version text.
extern const wchar_t* const UpdatePage;
extern const wchar_t* const HelpPage;
extern const wchar_t* const VersionCheckAddress;

extern const HKEY ShellRoot;
extern const wchar_t* const ShellKey;
extern const wchar_t* const DefragVerb;
extern const wchar_t* const RegInfoVerb;

extern const wchar_t* const KeyAutoUpdate;
extern const wchar_t* const KeyNeedRestart;

extern const wchar_t* const OptionDefrag;
extern const wchar_t* const OptionWindowDefrag;
extern const wchar_t* const OptionWindowRegInfo;
extern const wchar_t* const OptionWindowDiag;
extern const wchar_t* const OptionRemoveBackups;
extern const wchar_t* const OptionRemoveTemp;

}  // namespace tessa
