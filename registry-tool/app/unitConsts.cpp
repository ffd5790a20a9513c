/*
 * Defines the constants declared in unitConsts.h. The two host macros are joined with literal
 * paths at compile time to build the web addresses.
 */
#include "unitConsts.h"

namespace tessa {

#define TESSA_PRODUCT_SITE L"www.tessaline.example"
#define TESSA_MAKER_SITE L"www.brenmoor.example"

const wchar_t* const ProgramTitle = L"Brenmoor Tessaline";
const wchar_t* const VersionText = L"2.7";
const wchar_t* const LanguageFolder = L"Languages\\";

// The host names are settings of this build; the paths below them are what the servers answer on.
const wchar_t* const ProductSite = TESSA_PRODUCT_SITE;
const wchar_t* const MakerSite = TESSA_MAKER_SITE;

const wchar_t* const UpdatePage = TESSA_PRODUCT_SITE L"/index.php?s=update&v=";
const wchar_t* const HelpPage = L"http://" TESSA_MAKER_SITE L"/FAQs";
const wchar_t* const VersionCheckAddress = L"http://" TESSA_PRODUCT_SITE L"/version/";

const HKEY ShellRoot = HKEY_CLASSES_ROOT;
// Kept as a path below ShellRoot, opened with a leading backslash.
const wchar_t* const ShellKey = L"\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\shell\\";
const wchar_t* const DefragVerb = L"BTessaline";
const wchar_t* const RegInfoVerb = L"BRegInfo";

const wchar_t* const KeyAutoUpdate = L"AutoUpdate";
const wchar_t* const KeyNeedRestart = L"NeedRestart";

const wchar_t* const OptionDefrag = L"-DEFRAG";
const wchar_t* const OptionWindowDefrag = L"-WINDOWDEFRAG";
const wchar_t* const OptionWindowRegInfo = L"-WINDOWREGINFO";
const wchar_t* const OptionWindowDiag = L"-WINDOWDIAG";
const wchar_t* const OptionRemoveBackups = L"-REMOVEBACKUPS";
const wchar_t* const OptionRemoveTemp = L"-REMOVETEMP";

}  // namespace tessa
