/*
 * Turns a student's stored record image into three record lists and a decoded identity, and writes
 * the lists back to a file or a server. ReadFromData walks the bytes, ReadRecord sorts what it
 * accepts into the lists, and FinishRead settles the password once the last header is known.
 * Header fields live both in members and in the bytes of the first main-list record, so SetAccount
 * and SetPassword update both. Save makes sure of a header and a file name, joins the lists
 * through Image and hands the bytes to the file handler or, in lab mode, to Upload.
 */
#include "students/StudentReport.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/system/DateTime.h"
#include "framework/system/Random.h"
#include "framework/text/Scramble.h"
#include "framework/text/UniString.h"
#include "platform/crypto/PasswordDigest.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/LegacyTitles.h"
#include "students/StudentRecordBytes.h"
#include "students/net/Uploader.h"

#include <algorithm>
#include <cstring>

using namespace StudentRecordBytes;

namespace {

constexpr uint32_t kTagStHd = MakeTag("StHd");
constexpr uint32_t kTagTCSt = MakeTag("TCSt");
constexpr uint32_t kTagAcSr = MakeTag("AcSr");
constexpr uint32_t kTagS6Pr = MakeTag("S6Pr");
constexpr uint32_t kTagSMes = MakeTag("SMes");
constexpr uint32_t kTagStPr = MakeTag("StPr");

// The walk in ReadFromData tests both a record's own tag and the tag after it against this table.
// A kind absent from it makes the record before it fail that test too, so a new kind must be
// entered here as well as handled in ReadRecord.
constexpr uint32_t kKnownTags[] = {
    MakeTag("StHd"), MakeTag("TCSt"), MakeTag("A6Sr"), MakeTag("AcSr"), MakeTag("SbSr"), MakeTag("E6Sr"),
    MakeTag("A7Se"), MakeTag("S6Pr"), MakeTag("ReAc"), MakeTag("FaAc"), MakeTag("SMes"), MakeTag("AcSe"),
    MakeTag("EndS"), MakeTag("Sess"), MakeTag("StPr"), MakeTag("ExSr"), MakeTag("AcPa"), MakeTag("CrAc"),
    MakeTag("DLUd"), MakeTag("DuEn"), MakeTag("PrOp"), MakeTag("SkRe"), MakeTag("StFl"), MakeTag("VrCk"),
    MakeTag("AcCh"), MakeTag("CpAu"),
};

bool IsKnownTag(uint32_t tag) { return std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags); }

// Kinds whose content is dropped: ReadRecord only steps over them, and only when the body is at
// most 194 bytes.
bool IsOlderRecord(uint32_t tag)
{
    switch (tag) {
    case MakeTag("AcPa"): case MakeTag("CrAc"): case MakeTag("DLUd"): case MakeTag("DuEn"): case MakeTag("ExSr"):
    case MakeTag("PrOp"): case MakeTag("SkRe"): case MakeTag("StFl"): case MakeTag("VrCk"):
        return true;
    default:
        return false;
    }
}

// Shared by all reports of the process; while it is null, Today reads the clock.
StudentReport::DateSource g_dateSource = nullptr;

// A character that may not stand in a file name of the student files folder.
bool IsUnsafeNameCharacter(wchar_t c) { return c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F; }

// Replaces characters instead of removing them, so the length stays the same. "../a" first becomes
// ".._a" and then, as a leading dot is not allowed either, "_._a".
std::wstring OnePathComponent(std::wstring name)
{
    for (wchar_t& c : name)
        if (IsUnsafeNameCharacter(c))
            c = L'_';
    if (!name.empty() && name.front() == L'.')
        name.front() = L'_';
    return name;
}

// The 24 bytes are 2 of marker, 8 of salt and 14 of derived key. The same password and salt give
// the same field, which is what lets CheckPassword compare whole fields.
std::array<uint8_t, StudentReport::kPasswordFieldSize> MakeVerifier(const std::wstring& password, const uint8_t* salt)
{
    std::array<uint8_t, StudentReport::kPasswordFieldSize> field{};
    field[0] = field[1] = 0xFF;
    std::copy(salt, salt + 8, field.begin() + 2);
    const std::vector<uint8_t> key =
        Platform::Pbkdf2HmacSha256(Platform::Utf8FromWide(password), salt, 8, StudentReport::kPasswordRounds, 14);
    std::copy(key.begin(), key.end(), field.begin() + 10);
    return field;
}

} // namespace

// ---- construction and reading --------------------------------------------------------------

StudentReport::StudentReport() = default;

// The clock number stands only until a header is read, which brings its own.
StudentReport::StudentReport(const std::vector<uint8_t>& image) : m_number(GetClockLowBits())
{
    if (image.empty()) {
        ::ShowMessagePanel(L"File is empty");
        return;
    }
    // An image too short to hold a tag gets 0, which matches no case and so ends with marker -1.
    const uint32_t tag = image.size() >= 4 ? Get32(image.data()) : 0;
    switch (tag) {
    case MakeTag("A6Sr"): case MakeTag("A7Se"): case MakeTag("SbSr"): case MakeTag("StHd"):
        // The length parameter is a signed 32-bit value, so a larger image is cut to what it can
        // express.
        ReadFromData(image.data(), static_cast<int32_t>(std::min<size_t>(image.size(), INT32_MAX)));
        // A password found readable is rewritten as a verifier at the next save.
        m_changed = m_passwordConverted;
        break;
    // Left unread here: the lists stay empty and the marker keeps its initial 2222. ReadFromData
    // itself does read such an image.
    case MakeTag("TCSt"):
        break;
    default:
        m_marker = -1;
        break;
    }
}

StudentReport::~StudentReport()
{
    // An upload under way finishes without its report.
    if (m_uploader)
        m_uploader->setStudentReportCaller(nullptr);
}

// Tries a record at the current position and moves on by a single byte whenever none is accepted,
// so damage between records costs only the bytes it covers. The lists are not emptied first: a
// second call adds to what they hold. A null image or a length of 0 or less counts as empty and
// yields just a new header.
void StudentReport::ReadFromData(const uint8_t* image, int32_t length)
{
    const uint32_t size = image && length > 0 ? static_cast<uint32_t>(length) : 0;
    bool headerSeen = false;
    // Must be known before the first step, because the length of the leading 'TCSt' record already
    // counts the body alone.
    bool oldFormat = size >= 4 && Get32(image) == kTagTCSt;
    m_recordsRead = 0;
    m_refused = false;
    m_headerRead = false;
    m_turnedPasswordRead = false;
    uint32_t position = 0;
    // The test for 8 bytes comes first, since size - 8 would wrap round for a smaller image.
    while (size >= 8 && position <= size - 8) {
        const uint32_t tag = Get32(image + position);
        const uint32_t recordLength = Get32(image + position + 4);
        // The signed comparison turns away 0 as well as lengths of 0x80000000 and more. The last
        // test subtracts instead of adding, so a huge length cannot overflow past it.
        if (!IsKnownTag(tag) || static_cast<int32_t>(recordLength) <= 0 || recordLength > size - position) {
            ++position;
            continue;
        }
        // A record that does not end the image must be followed by another
        // one. In an older image the length counts the body alone.
        const uint64_t next = static_cast<uint64_t>(position) + recordLength + (oldFormat ? 8 : 0);
        // A 170-byte record at position 168 gives 338: the image must end there or show a known
        // tag there. One to three stray bytes after a record are too few for a tag, so that record
        // is not accepted. In the older layout the sum may pass the end, and the record is then
        // still tried.
        if (next < size) {
            if (next + 4 > size || !IsKnownTag(Get32(image + next))) {
                ++position;
                continue;
            }
        }
        if (!ReadRecord(image, size, position, tag, recordLength, headerSeen, oldFormat))
            ++position;
        // Tested after every step, so reading stops at the first record over the limit instead of
        // filling memory with the rest.
        if (m_recordsRead > kMostRecords) {
            Refuse();
            return;
        }
    }
    // The constructor replaces this value afterwards, so an ordinary file that was only opened is
    // not written again; after a direct call the report stays changed.
    m_changed = true;
    if (!headerSeen)
        CreateHeaderRecord();
    FinishRead();
}

// Headers do not pass through here: they replace one another and therefore do not count towards
// kMostRecords.
void StudentReport::Keep(DataRecordList& list, DataRecord* record)
{
    list.Append(record);
    ++m_recordsRead;
}

void StudentReport::Refuse()
{
    m_mainList.Clear();
    m_recentList.Clear();
    m_favouritesList.Clear();
    // Clearing a string only sets its length, so the readable characters are overwritten first.
    std::fill(m_turnedPassword.begin(), m_turnedPassword.end(), L'\0');
    m_turnedPassword.clear();
    m_turnedPasswordRead = false;
    m_passwordField.fill(0);
    m_passwordConverted = false;
    m_fullName.clear();
    m_account.clear();
    m_refused = true;
    // Nothing to save: the file keeps what it holds.
    m_changed = false;
    ::ShowMessagePanel(kTooManyRecordsMessage);
}

void StudentReport::FinishRead()
{
    if (m_turnedPasswordRead) {
        AcceptTurnedPassword(m_turnedPassword);
        // The header in the list still holds the password bytes as they were read, or zeros when
        // it was made from an older image, so the verifier has to be written into it now.
        if (DataRecord* header = Header())
            WritePasswordField(header->bytes);
        std::fill(m_turnedPassword.begin(), m_turnedPassword.end(), L'\0');
        m_turnedPassword.clear();
        m_turnedPasswordRead = false;
    }
    // Set by ReadHeader alone: a header made from a 'TCSt' record or from nothing carries no
    // account read from the file, and the class service settings are left as they are.
    if (!m_headerRead)
        return;
    // The class service is the current student's business alone.
    StudentReport* current = ::GetStudentReport();
    if (!ClassAccount::LabModeOn() && (!current || current == this)) {
        if (!m_account.empty())
            ::SetOrvellesAccount(m_account);
        ::SetUseOrvellesState(!m_account.empty());
    }
}

// Returns true when position has moved past the record, and false to let the caller go on by one
// byte. The caller has already checked that recordLength is positive and lies within the image.
bool StudentReport::ReadRecord(const uint8_t* image, uint32_t size, uint32_t& position, uint32_t tag,
                               uint32_t recordLength, bool& headerSeen, bool& oldFormat)
{
    const uint8_t* record = image + position;
    const uint32_t available = size - position;
    // Steps of the older records whose length counts the body alone.
    auto stepOlder = [&](uint32_t limit) {
        // The limit is the largest body believed for the kind. The 8 bytes of tag and length come
        // on top of the body here, so the caller's length check does not cover them and they are
        // tested again.
        if (recordLength > limit || static_cast<uint64_t>(recordLength) + 8 > available)
            return false;
        position += recordLength + 8;
        return true;
    };
    switch (tag) {
    case kTagStHd: {
        // A longer header counts as a header's size from here on.
        DataRecord* header = PaddedRecordCopy(record, std::min(recordLength, kHeaderSize), kHeaderSize);
        Put32(header->bytes + 4, kHeaderSize);
        ReadHeader(header->bytes);
        // Looked up before the insertion, because Header looks only at the front of the list and
        // would afterwards find the new record.
        DataRecord* old = Header();
        m_mainList.InsertAfter(nullptr, header);
        if (old)
            m_mainList.Remove(old);
        position += std::min(recordLength, kHeaderSize);
        headerSeen = true;
        return true;
    }
    case kTagTCSt:
        // Reads at fixed offsets from the start of the image, not from this record.
        ReadLegacyHeader(image, size);
        position += recordLength;
        // Past the end ends the walk.
        position = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(position) + 8, size));
        headerSeen = true;
        oldFormat = true;
        return true;
    case MakeTag("A6Sr"): {
        DataRecord* copy = PaddedRecordCopy(record, recordLength, kActivityRecordSize);
        // With 6 or less in the 16-bit value at byte 8, bytes 102 to 105 are not taken over from
        // the file; from 7 on they stay as read.
        if (Get16(copy->bytes + 8) <= 6) {
            Put32(copy->bytes + 4, copy->size);
            std::memset(copy->bytes + 102, 0, 4);
        }
        Keep(m_mainList, copy);
        position += recordLength;
        return true;
    }
    case MakeTag("A7Se"): case MakeTag("E6Sr"): case MakeTag("SbSr"): case kTagS6Pr:
        // The least size of 0 means no padding, which leaves 'S6Pr' at its own length; the others
        // are filled up to the size of their kind.
        Keep(m_mainList, PaddedRecordCopy(record, recordLength, tag == kTagS6Pr ? 0 : KindSize(tag)));
        position += recordLength;
        return true;
    case MakeTag("ReAc"):
        Keep(m_recentList, PaddedRecordCopy(record, recordLength, kShortcutRecordSize));
        position += recordLength;
        return true;
    case MakeTag("FaAc"):
        Keep(m_favouritesList, PaddedRecordCopy(record, recordLength, kShortcutRecordSize));
        position += recordLength;
        return true;
    case kTagAcSr:
        // The conversion may see the body and its 8 leading bytes, but nothing beyond the image.
        // When it yields null, nothing is kept and the record is still stepped over.
        if (DataRecord* converted = ConvertLegacyActivityRecord(record, std::min<uint64_t>(available, recordLength + 8ull)))
            Keep(m_mainList, converted);
        return stepOlder(194);
    // Passed over without being kept, so these records are gone from the next image written.
    case MakeTag("AcSe"): case MakeTag("EndS"): case MakeTag("Sess"):
        position += recordLength;
        return true;
    case kTagSMes:
        return stepOlder(240);
    case kTagStPr:
        return stepOlder(574);
    default:
        // 'AcCh' and 'CpAu' are known tags but not older records, so they end here with false.
        // They can still confirm the record before them as its follower.
        return IsOlderRecord(tag) && stepOlder(194);
    }
}

// Overwrites the identity with this header's fields, so of several headers the last one read
// counts. Bytes 78 to 101 are told apart by their first unit: 0xFFFF is a verifier, 0 is no
// password, anything else is a readable password.
void StudentReport::ReadHeader(uint8_t* header)
{
    m_headerVersion = Get16(header + 8);
    m_number = Get32(header + 10);
    m_fullName = ReadUnits(header + 14, 31, true);
    const uint16_t firstUnit = Get16(header + 78);
    // A readable password becomes a verifier when the read is over: each
    // derivation is slow by design, and a file may hold many headers.
    m_turnedPasswordRead = firstUnit != 0xFFFF && firstUnit != 0;
    if (m_turnedPasswordRead)
        m_turnedPassword = ReadUnits(header + 78, 11, true);
    else if (firstUnit == 0xFFFF)
        std::copy(header + 78, header + 78 + kPasswordFieldSize, m_passwordField.begin());
    else
        m_passwordField.fill(0);
    m_account = ReadUnits(header + 102, 31, false);
    m_headerRead = true;
    m_marker = static_cast<int16_t>(Get16(header + 166));
}

// The fields adjoin: 32 bytes of name from 12, 12 bytes of password from 44, the marker at 56. The
// buffers have one byte more than is copied, so the text stays terminated even when a field is
// full.
void StudentReport::ReadLegacyHeader(const uint8_t* image, uint32_t size)
{
    // The fields stand at offsets of the image: past its end they are absent.
    BoundedReader reader(image, size);
    m_headerVersion = 5;
    m_number = reader.U32At(8);
    char name[33] = {};
    for (size_t i = 0; i < 32; ++i)
        name[i] = static_cast<char>(reader.U8At(12 + i));
    UniChar16 units[33] = {};
    CStringToUniStringN(units, name, 32);
    m_fullName = UniStrToWString(units, 32);
    // Turned into a verifier when the read is over, as a header's is.
    if (reader.U8At(44) != 0) {
        char password[13] = {};
        for (size_t i = 0; i < 12; ++i)
            password[i] = static_cast<char>(reader.U8At(44 + i));
        UnscrambleCString(password, 12);
        UniChar16 passwordUnits[13] = {};
        CStringToUniStringN(passwordUnits, password, 12);
        m_turnedPassword = UniStrToWString(passwordUnits, 12);
        m_turnedPasswordRead = true;
        std::fill(std::begin(password), std::end(password), '\0');
    }
    m_marker = static_cast<int16_t>(reader.U16At(56));
    // Stores the values in the current layout, version 7, while m_headerVersion goes on telling
    // the 5 of the source.
    CreateHeaderRecord();
}

// Differs from SetPassword in setting m_passwordConverted, from which the constructor derives the
// changed flag. An empty password needs no verifier and leaves that flag alone.
void StudentReport::AcceptTurnedPassword(const std::wstring& password)
{
    if (password.empty()) {
        m_passwordField.fill(0);
        return;
    }
    uint8_t salt[8];
    Platform::SystemRandomBytes(salt, sizeof salt);
    m_passwordField = MakeVerifier(password, salt);
    m_passwordConverted = true;
}

// ---- the header ------------------------------------------------------------------------------

DataRecord* StudentReport::Header() const
{
    DataRecord* first = m_mainList.first;
    // Only the front record is considered, so a header has to stay there. The size test lets
    // callers write up to byte 167 without checking again.
    return first && first->GetTag() == kTagStHd && first->size >= kHeaderSize ? first : nullptr;
}

void StudentReport::WritePasswordField(uint8_t* header) const
{
    std::copy(m_passwordField.begin(), m_passwordField.end(), header + 78);
}

void StudentReport::WriteAccountField(uint8_t* header) const
{
    // Clears the whole field first, so that a shorter account leaves no units of a longer one
    // behind it.
    std::memset(header + 102, 0, 64);
    WriteUnits(header + 102, m_account, 31, false);
}

void StudentReport::CreateHeaderRecord()
{
    // The parentheses zero the block, so bytes that no field fills are stored as 0.
    auto* bytes = new uint8_t[kHeaderSize]();
    Put32(bytes, kTagStHd);
    Put32(bytes + 4, kHeaderSize);
    Put16(bytes + 8, kHeaderVersion);
    Put32(bytes + 10, m_number);
    if (m_fullName.empty())
        ComposeFullName();
    WriteUnits(bytes + 14, m_fullName, 31, true);
    WriteAccountField(bytes);
    WritePasswordField(bytes);
    Put16(bytes + 166, static_cast<uint16_t>(m_marker));
    DataRecord* old = Header();
    m_mainList.InsertAfter(nullptr, new DataRecord(bytes, kHeaderSize));
    if (old)
        m_mainList.Remove(old);
    m_changed = true;
}

// Uses the first and last name when there are any, and otherwise takes the file name apart by
// character codes.
void StudentReport::ComposeFullName()
{
    m_fullName = m_firstName;
    if (!m_firstName.empty())
        m_fullName += L' ';
    m_fullName += m_lastName;
    if (!m_fullName.empty() || m_fileName.empty())
        return;
    // "MillerJane4711.stu": the last name, then the first from its capital.
    const std::wstring& name = m_fileName;
    std::wstring last(1, name[0]);
    size_t i = 1;
    // For "MillerJane4711.stu" the lower-case run ends at J (74, below 97), giving "Miller";
    // nothing is skipped, and the next run ends at the digit 4 (52, below 65), giving "Jane". The
    // result is "Jane Miller".
    while (i < name.size() && name[i] >= 97)
        last += name[i++];
    while (i < name.size() && name[i] < 65)
        ++i;
    std::wstring first;
    while (i < name.size() && name[i] >= 65)
        first += name[i++];
    m_fullName = first.empty() ? last : first + L' ' + last;
}

void StudentReport::GetHeaderName(uint16_t out[32]) const
{
    out[0] = 0;
    if (const DataRecord* header = Header()) {
        const std::wstring name = ReadUnits(header->bytes + 14, 31, true);
        WStringToUniStr(out, name, 31);
        // The largest index is 31, the last of the 32 units, so a name of full length is still
        // terminated.
        out[std::min<size_t>(name.size(), 31)] = 0;
    }
}

// Changes the members only. The header record keeps its old name until CreateHeaderRecord is
// called, and the changed flag is not set here.
void StudentReport::SetNames(const std::wstring& first, const std::wstring& last)
{
    m_firstName = first;
    m_lastName = last;
    m_fullName = first;
    if (!first.empty())
        m_fullName += L' ';
    m_fullName += last;
}

void StudentReport::SetAccount(const std::wstring& account)
{
    m_account = account;
    if (DataRecord* header = Header())
        WriteAccountField(header->bytes);
    m_changed = true;
}

bool StudentReport::HasPassword() const { return m_passwordField[0] == 0xFF && m_passwordField[1] == 0xFF; }

// Derives a field again with the stored salt, so each check of a set password costs the full
// 20,000 rounds. Without a password only the empty one is accepted.
bool StudentReport::CheckPassword(const std::wstring& password) const
{
    if (!HasPassword())
        return password.empty();
    return MakeVerifier(password, m_passwordField.data() + 2) == m_passwordField;
}

void StudentReport::SetPassword(const std::wstring& password)
{
    if (password.empty()) {
        m_passwordField.fill(0);
    } else {
        // A new salt for every change: setting the same password again gives different bytes.
        uint8_t salt[8];
        Platform::SystemRandomBytes(salt, sizeof salt);
        m_passwordField = MakeVerifier(password, salt);
    }
    if (DataRecord* header = Header())
        WritePasswordField(header->bytes);
    m_changed = true;
}

// ---- the file name ---------------------------------------------------------------------------

const std::wstring& StudentReport::GetFileName()
{
    // A name once set stays, even if the student's names or number change later. Without any part
    // of a name the result is empty, which Save reports as an error.
    if (!m_fileName.empty() || (m_firstName.empty() && m_lastName.empty() && m_fullName.empty()))
        return m_fileName;
    // 0 stands for no number yet, and the clock bits may themselves be 0, hence the loop.
    while (m_number == 0)
        m_number = GetClockLowBits();
    if (m_lastName.empty()) {
        const size_t space = m_fullName.find(L' ');
        m_lastName = m_fullName.substr(space == std::wstring::npos ? 0 : space + 1, 31);
    }
    // With a last name of 21 characters or more there is no room left for a first name, so none is
    // looked for.
    if (m_lastName.size() <= 20 && m_firstName.empty())
        m_firstName = m_fullName.substr(0, std::min<size_t>(m_fullName.find(L' '), 21));
    std::wstring name = m_lastName;
    if (name.size() >= 22)
        name.resize(21);
    name += m_firstName;
    if (name.size() >= 22)
        name.resize(21);
    // The number is added after the cut and so is never shortened: "Jane Miller" with 4711 gives
    // "MillerJane4711.stu". As a signed value, 4294967295 appears as -1.
    name += std::to_wstring(static_cast<int32_t>(m_number)) + L".stu";
    m_fileName = OnePathComponent(name);
    return m_fileName;
}

void StudentReport::SetFileName(const std::wstring& name) { m_fileName = OnePathComponent(name); }

std::wstring StudentReport::GetNumberString() const { return std::to_wstring(static_cast<int32_t>(m_number)); }

// ---- saving ----------------------------------------------------------------------------------

std::vector<uint8_t> StudentReport::Image() const
{
    std::vector<uint8_t> image;
    for (const DataRecordList* list : {&m_mainList, &m_recentList, &m_favouritesList})
        for (const DataRecord* record = list->first; record; record = record->next)
            image.insert(image.end(), record->bytes, record->bytes + record->size);
    return image;
}

bool StudentReport::Save(bool /*final*/)
{
    // After a refused read the main list is empty, so the file on disk is not replaced by an empty
    // one.
    if (!m_mainList.first)
        return false;
    // The number belongs in a header, never in whatever record came first.
    if (!Header())
        CreateHeaderRecord();
    // Comes before the number is stored, because it may replace a number of 0; header and file
    // name then carry the same one.
    GetFileName();
    Put32(Header()->bytes + 10, m_number);
    if (!m_changed)
        return true;
    if (m_fileName.empty()) {
        ::ShowMessagePanel(L"The student's results could not be saved: the student file has no name.");
        return false;
    }
    const std::vector<uint8_t> image = Image();
    bool written = false;
    if (ClassAccount::LabModeOn()) {
        // The class account holds the student's file; this computer keeps none.
        written = Upload(image, ClassAccount::HubAccount());
    } else if (FileHandler* handler = ::GetFileHandler()) {
        // The handler tells the user of a failed write, naming file and reason.
        written = handler->WriteStudentFile(m_fileName, image);
    } else {
        ::ShowMessagePanel(L"The student file \u201C" + m_fileName + L"\u201D could not be saved.");
    }
    // Cleared only on success, so a later Save tries again.
    if (written)
        m_changed = false;
    return written;
}

// For the account "anna b" and "MillerJane4711.stu" the path is
// "vornel3/orvelles/annab/MillerJane4711.stu", provided both parts pass the tests. Spaces are
// removed before the length is tested, so an account of spaces alone gives no path.
std::string StudentReport::ServerPath(const std::wstring& account, const std::wstring& fileName)
{
    std::wstring name = account;
    if (name.size() >= 32)
        name.erase(31, 1);
    std::erase(name, L' ');
    if (name.size() < 2)
        return {};
    const std::string accountText = Platform::Utf8FromWide(name);
    const std::string fileText = Platform::Utf8FromWide(fileName);
    // The limits apply to UTF-8 bytes, not characters: 64 letters of two bytes each make 128 and
    // are refused.
    if (accountText.size() > 127 || fileText.size() > 127 || !Uploader::IsSafePathComponent(accountText) ||
        !Uploader::IsSafePathComponent(fileText) || !WStringEndsWith(fileName, L".stu"))
        return {};
    return std::string(kServerFolder) + accountText + "/" + fileText;
}

bool StudentReport::Upload(const std::vector<uint8_t>& image, const std::wstring& account)
{
    const std::string path = ServerPath(account, GetFileName());
    if (path.empty())
        return false;
    // One uploader serves all uploads of this report and is made only once a valid path exists.
    if (!m_uploader)
        m_uploader = std::make_shared<Uploader>();
    m_uploader->setUploadType(Uploader::kStudentFileUpload);
    // Passes a plain pointer to this report, which the destructor has to take back because the
    // uploader may live longer.
    m_uploader->setStudentReportCaller(this);
    return m_uploader->uploadData(image, path);
}

// ---- dates -----------------------------------------------------------------------------------

void StudentReport::SetDateSource(DateSource source) { g_dateSource = source; }

void StudentReport::Today(DateTime& out)
{
    if (g_dateSource)
        g_dateSource(out);
    else
        GetCurrentDateTime(out);
}
