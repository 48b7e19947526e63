// The program's string table: one entry per text id with its English, German and Greek text.
#pragma once

#include <string_view>
#include <vector>

namespace quillmar {

// Language ids of the string table.
constexpr unsigned kLanguageEnglishUk = 2057;
constexpr unsigned kLanguageGerman = 1031;
constexpr unsigned kLanguageGreek = 1032;

struct StringTableEntry {
  unsigned id;
  std::u16string_view english;
  std::u16string_view german;
  std::u16string_view greek;
};

const std::vector<StringTableEntry>& ProgramStringTable();

// Text ids used by the program.
enum TextId : unsigned {
  kTextDevice = 5,
  kTextCannotRead = 10,
  kTextCannotWrite = 11,
  kTextSaveFilter = 12,
  kTextSaveTitle = 13,
  kTextValueHex = 17,
  kTextValueDec = 18,
  kTextValueFloat = 19,
  kTextValueBin = 20,
  kTextGraph = 21,
  kTextPercent = 22,
  kTextAlias = 23,
  kTextOptions = 24,
  kTextSearchDevices = 25,
  kTextSaveValues = 27,
  kTextStop = 29,
  kTextRefreshRate = 38,
  kTextMilliseconds = 39,
  kTextStartPolling = 40,
  kTextCheckUpdates = 41,
  kTextOk = 42,
  kTextCancel = 43,
  kTextStatistics = 47,
  kTextWriteLog = 52,
  kTextLogFilter = 53,
  kTextLogTitle = 54,
  kTextMin = 55,
  kTextMax = 56,
  kTextNoDevice = 59,
  kTextSearching = 60,
  kTextPolling = 61,
  kTextReadOnce = 62,
  kTextEPathForm = 63,
  kTextTagForm = 64,
  kTextSize = 65,
  kTextName = 66,
  kTextService = 67,
  kTextClass = 68,
  kTextInstance = 69,
  kTextAttribute = 70,
  kTextTag = 71,
  kTextCount = 72,
  kTextInterface = 73,
  kTextRequestCut = 80,
  // Why a typed value was not written.
  kTextNotANumber = 90,
  kTextNotHexDump = 91,
  kTextWrongByteCount = 92,
  kTextReadFirst = 93,
  kTextUseHexColumn = 94,
  kTextTypeNotWritable = 95,
  kTextRowGone = 96,
  kTextWriteListChanged = 97,
  kTextWriteNoDevice = 98,
  kTextEPathCipOrder = 99,
  kTextKeepConnection = 74,
  // Why a request failed, and the packet trace.
  kTextReasonNone = 950,
  kTextReasonNoConnection = 951,
  kTextReasonRefused = 952,
  kTextReasonTimeout = 953,
  kTextReasonClosed = 954,
  kTextReasonEncapsulation = 955,
  kTextReasonCip = 956,
  kTextReasonExtended = 957,
  kTextReasonMalformed = 958,
  kTextReasonTooLong = 959,
  kTextReasonBadArguments = 960,
  kTextTracePane = 961,
  kTextTraceTime = 962,
  kTextTraceDirection = 963,
  kTextTracePeer = 964,
  kTextTraceCommand = 965,
  kTextTraceService = 966,
  kTextTraceStatus = 967,
  kTextTraceLength = 968,
  kTextTraceSent = 969,
  kTextTraceReceived = 970,
  kTextTraceCopyHex = 971,
  kTextTraceSave = 972,
  kTextTraceClear = 973,
  kTextTraceKept = 974,
  kTextTraceSaveFilter = 975,
  // What the values mean: the Meaning column and the device data sheets (EDS files).
  kTextMeaning = 1000,
  kTextImportEds = 1001,
  kTextEdsImported = 1002,
  kTextEdsUnreadable = 1003,
  kTextEdsFileFilter = 1004,
  // Refused values, request fields that do not read whole, searches, progress and the row menu.
  kTextValueTooWide = 900,
  kTextValueOutsideType = 901,
  kTextFloatNeedsFourBytes = 902,
  kTextFloatOutOfRange = 903,
  kTextMoreThanANumber = 904,
  kTextFieldNoNumber = 905,
  kTextFieldReadStops = 906,
  kTextFieldEmpty = 907,
  kTextNoDeviceOn = 908,
  kTextAllInterfaces = 909,
  kTextClosingWaits = 910,
  kTextReadingProgress = 911,
  kTextCopyValue = 912,
  kTextCopyRow = 913,
  kTextResetMinMax = 914,
  kTextEditAlias = 915,
  kTextAnswerOverdue = 916,
  kTextDeviceInfo = 917,

  // Combined reads and the connection kept while polling.
  kTextCombineReads = 1050,

  // A search whose answers did not all fit the discovery text.
  kTextDevicesLeftOut = 1200,
  // Devices beyond the broadcast: added by host, and searches of an address range.
  kTextAddDevice = 1100,
  kTextRemoveDevice = 1101,
  kTextAddDeviceTitle = 1102,
  kTextAddDevicePrompt = 1103,
  kTextAskingHost = 1104,
  kTextHostAdded = 1105,
  kTextHostSilent = 1106,
  kTextHostUnknown = 1107,
  kTextRemoveDeviceTitle = 1108,
  kTextRemoveDevicePrompt = 1109,
  kTextSearchRange = 1110,
  kTextSearchRangeHint = 1111,
  kTextRangeNotARange = 1112,
  kTextRangeReversed = 1113,
  kTextRangeTooLarge = 1114,
  kTextSearchingRange = 1115,
  kTextNoDeviceInRange = 1116,
  kTextUnicastNotOffered = 1117,
  kTextDeviceForgotten = 1118,
  kTextRangeStopped = 1119,
  kTextReasonTagNameCharacter = 1150,
  kTextReasonTagNameEnds = 1151,
};

}  // namespace quillmar
