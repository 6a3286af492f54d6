#pragma once
// A student's record file in memory: the file's records as they are stored
// (big-endian, tag, length, body) in three lists, and the identity decoded
// from the header record. Records are edited in place; every edit sets the
// changed flag and only Save writes the file.
//
// Every kept record is at least as long as its kind ('StHd' 168, 'A6Sr' 270,
// 'SbSr' 170, 'E6Sr' 102, 'A7Se' 36, 'ReAc' and 'FaAc' 14 bytes): a shorter
// one is zero-padded as it is read and its length field tells the kept size,
// so no operation ever reads or writes past a record's bytes. 'S6Pr' is kept
// as read.
//
// No password is kept, in memory or in the file: header bytes 78-101 hold a
// verifier (the unit 0xFFFF, an 8-byte salt, the first 14 bytes of
// PBKDF2-HMAC-SHA-256 of the password's UTF-8 with that salt and 20,000
// rounds). A password stored turned (the older files) becomes a verifier as
// it is read, and the report then counts as changed, so the next save drops
// the readable form. However many headers a file holds, one read derives at
// most one key: the password of the header that stays.
//
// A student's file holds hundreds of records; one of more than kMostRecords
// is damaged or hostile. The reader refuses it whole: nothing of it is kept
// (Refused() tells), and the user is told why.

#include "framework/bytes/DataRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DateTime;
class Uploader;
namespace CantavoCore {
class Activity;
struct ExampleEntry;
}

class StudentReport {
public:
    static constexpr int16_t kNewMarker = 2222;
    static constexpr uint16_t kHeaderVersion = 7;
    static constexpr uint32_t kHeaderSize = 168;
    static constexpr uint32_t kActivityRecordSize = 270;
    static constexpr uint32_t kSubactivityRecordSize = 170;
    static constexpr uint32_t kExampleRecordSize = 102;
    static constexpr uint32_t kScoreEntrySize = 36;
    static constexpr uint32_t kShortcutRecordSize = 14;
    static constexpr size_t kPasswordFieldSize = 24;
    static constexpr int kPasswordRounds = 20000;
    // The activity that keeps no record.
    static constexpr uint32_t kNoRecordActivityId = 0x3849206E;
    // The server folder of the class-service accounts.
    static constexpr const char* kServerFolder = "vornel3/orvelles/";
    // The most records a file may hold to be read.
    static constexpr size_t kMostRecords = 100000;
    static constexpr const wchar_t* kTooManyRecordsMessage =
        L"The student file was not read: it holds more than 100000 records, far more than a student's results.";

    // Empty lists, number 0, marker 2222, changed.
    StudentReport();
    // Reads an image whose first record is a header or a result record;
    // "File is empty" is shown for no bytes, and an image beginning with any
    // other tag is not read (the marker becomes -1).
    explicit StudentReport(const std::vector<uint8_t>& image);
    ~StudentReport();
    StudentReport(const StudentReport&) = delete;
    StudentReport& operator=(const StudentReport&) = delete;

    // Reads any image into the lists and the identity (see the .cpp for the
    // walk); afterwards a header record is always first in the main list,
    // unless the image held more than kMostRecords records: then the lists
    // are empty, Refused() is true and the user was told.
    void ReadFromData(const uint8_t* image, int32_t length);
    bool Refused() const { return m_refused; }
    // A new header from the identity, at the front of the main list
    // (replacing a header already there).
    void CreateHeaderRecord();

    // Last name, first name (together cut to 21 characters), number and
    // ".stu", built on first need; always one path component.
    const std::wstring& GetFileName();
    void SetFileName(const std::wstring& name);
    std::wstring GetNumberString() const;
    const std::wstring& GetFullName() const { return m_fullName; }
    const std::wstring& GetFirstName() const { return m_firstName; }
    const std::wstring& GetLastName() const { return m_lastName; }
    void SetNames(const std::wstring& first, const std::wstring& last);
    // The name stored in the header, unscrambled: at most 31 units, ended by
    // 0; out[0] = 0 without a header.
    void GetHeaderName(uint16_t out[32]) const;
    const std::wstring& GetAccount() const { return m_account; }
    void SetAccount(const std::wstring& account);

    bool HasPassword() const;
    bool CheckPassword(const std::wstring& password) const;
    // An empty password removes it.
    void SetPassword(const std::wstring& password);

    // Writes the file to the student files folder (in lab mode: uploads it)
    // when the report has changed. True when the file now holds the report;
    // on failure the report stays changed and the user was told why.
    bool Save(bool final);
    // Sends the image to the class-service account's folder; false (nothing
    // sent) when the account or file name cannot be a server path component.
    bool Upload(const std::vector<uint8_t>& image, const std::wstring& account);
    // The server path of a file of an account: "vornel3/orvelles/", the
    // account without spaces, "/", the file name; empty when either is
    // unsafe as one path component.
    static std::string ServerPath(const std::wstring& account, const std::wstring& fileName);

    // ---- record operations (StudentRecordOperations.cpp) ---------------------
    DataRecord* FindActivityRecord(uint32_t activityId) const;
    DataRecord* FindActivityRecord(const CantavoCore::Activity& activity) const;
    void CreateActivityRecord(CantavoCore::Activity& activity);
    void UpdateActivityRecord(CantavoCore::Activity& activity);
    void LoadActivityProgress(CantavoCore::Activity& activity);
    DataRecord* AddScoreEntry(CantavoCore::Activity& activity);
    DataRecord* FindSubactivityRecord(uint32_t activityId, int32_t index) const;
    void CreateSubactivityRecord(CantavoCore::Activity& activity);
    void UpdateSubactivityRecord(CantavoCore::Activity& activity);
    void LoadSubactivityScore(CantavoCore::Activity& activity);
    DataRecord* FindExampleRecord(const CantavoCore::Activity& activity, const CantavoCore::ExampleEntry& entry) const;
    void CreateExampleRecord(CantavoCore::Activity& activity, const CantavoCore::ExampleEntry& entry);
    void LoadExampleRecord(CantavoCore::Activity& activity, const CantavoCore::ExampleEntry& entry);
    void LoadExampleEntry(const CantavoCore::Activity& activity, CantavoCore::ExampleEntry& entry) const;
    void SaveExampleEntry(CantavoCore::Activity& activity, CantavoCore::ExampleEntry& entry);
    void SetCurrentSubactivity(const CantavoCore::Activity& activity, int32_t index);
    int16_t GetCurrentSubactivity(const CantavoCore::Activity& activity) const;
    // Removes the activity's records and saves.
    bool DeleteActivityRecords(uint32_t activityId);
    // Merges this report's records into the other's, the better of each pair
    // kept; false (nothing merged) for another student's report.
    bool MergeInto(StudentReport& other);
    // Reconciles the report with the local file of its name: merged both
    // ways, or the local file made from it when there is none.
    void AdoptLocalCopy();
    // A downloaded report merged both ways with the local file of its name
    // and saved there; a refused merge writes nothing over the local file.
    // False when nothing was saved.
    bool MergeWithLocalFile();

    // ---- state -----------------------------------------------------------------
    uint32_t GetNumber() const { return m_number; }
    void SetNumber(uint32_t number) { m_number = number; }
    int16_t GetMarker() const { return m_marker; }
    uint16_t GetHeaderVersion() const { return m_headerVersion; }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    DataRecordList& MainList() { return m_mainList; }
    const DataRecordList& MainList() const { return m_mainList; }
    const DataRecordList& RecentList() const { return m_recentList; }
    const DataRecordList& FavouritesList() const { return m_favouritesList; }
    // The whole file image as Save writes it (no header is made here).
    std::vector<uint8_t> Image() const;
    // The uploader of this report's class-service copy; null before the first upload.
    Uploader* GetUploader() const { return m_uploader.get(); }

    // Today's date for new records; a test may fix it (null: the clock's).
    using DateSource = void (*)(DateTime& out);
    static void SetDateSource(DateSource source);
    static void Today(DateTime& out);

private:
    bool ReadRecord(const uint8_t* image, uint32_t length, uint32_t& position, uint32_t tag, uint32_t size,
                    bool& headerSeen, bool& oldFormat);
    void ReadHeader(uint8_t* header);
    void ReadLegacyHeader(const uint8_t* image, uint32_t length);
    // Appends a record read from the image, counting it.
    void Keep(DataRecordList& list, DataRecord* record);
    // The end of a read: the password of the header kept, the hub told of
    // its account.
    void FinishRead();
    // Drops all that was read and tells the user why.
    void Refuse();
    void AcceptTurnedPassword(const std::wstring& password);
    void WritePasswordField(uint8_t* header) const;
    void WriteAccountField(uint8_t* header) const;
    void ComposeFullName();
    DataRecord* Header() const;

    DataRecordList m_mainList;
    DataRecordList m_recentList;
    DataRecordList m_favouritesList;
    int16_t m_marker = kNewMarker;
    uint16_t m_headerVersion = 0;
    std::wstring m_firstName;
    std::wstring m_fullName;
    std::wstring m_lastName;
    std::array<uint8_t, kPasswordFieldSize> m_passwordField{};
    std::wstring m_account;
    std::wstring m_fileName;
    uint32_t m_number = 0;
    bool m_changed = true;
    // A readable password was found while reading: the file must be rewritten.
    bool m_passwordConverted = false;
    // While reading: the readable password of the last header read, turned
    // into a verifier once the read is over; the records kept so far.
    std::wstring m_turnedPassword;
    bool m_turnedPasswordRead = false;
    size_t m_recordsRead = 0;
    // A 'StHd' header was read: the hub hears of its account at the end.
    bool m_headerRead = false;
    bool m_refused = false;
    std::shared_ptr<Uploader> m_uploader;
};
