// The file layer.
//
// Every stage reads and writes through CFile in units of 2048 bytes or less;
// CFile buffers underneath so that a sequential pass costs few system calls.
// Failures surface as one exception type, CFileException, naming the
// operation, the path and the system's reason, and carrying the role the
// file was opened in (FileRole), which decides the build's status.
//
// Open() does not raise: a file that failed to open raises at its first read,
// write, seek or length query, so a caller may skip testing the result. The
// constructor taking a name is the raising form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileException.h"
#include "platform/WriteBehind.h"
#include "platform/Writeback.h"

namespace plovdek {

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0,
    modeWrite = 0x1,
    modeReadWrite = 0x2,
    // Create a new file: what had the name before is removed, never written
    // through (a link is replaced, not followed).
    modeCreate = 0x1000,
    // Full buffers go to the file from a writer thread while the caller
    // fills the next one; errors surface at the next write, Flush or Close.
    // Each hand-over wakes the other thread, which costs much on virtual
    // machines whose idle processors halt: give it buffers of megabytes
    // (CVideoMuxer::kWriteBufferBytes; docs/platform.md has the figures).
    modeWriteBehind = 0x2000,
    // The pages written are handed to the disk piece by piece as the file
    // grows (CWriteback), for large files written once: the title VOB and
    // its parts, the image. Not for work files that are removed unread by
    // anyone else: their pages need never reach the disk.
    modeWriteback = 0x4000,
    // A file made without a name in the folder of the path (O_TMPFILE),
    // which then names it in messages only; CWorkFile gives it a name.
    // Opening fails (EOPNOTSUPP) where the file system cannot.
    modeUnnamed = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  // Larger buffers gain little on a whole build, and writes of 1 MiB and
  // more make the kernel allocate large page-cache folios, which is slow in
  // memory the host has just taken back: 128 KiB is the size whose slowest
  // run stays low (docs/platform.md has the figures).
  static constexpr size_t kDefaultBufferSize = 128 * 1024;

  CFile() = default;
  // Raising form: opens or throws CFileException. The role is what the file
  // is to the build; every failure of the file carries it.
  CFile(const std::string& path, FileRole role, unsigned flags,
        size_t bufferSize = kDefaultBufferSize);
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Returns whether the file opened; a failure is remembered and raised at the
  // first operation on the file.
  bool Open(const std::string& path, FileRole role, unsigned flags,
            size_t bufferSize = kDefaultBufferSize);

  // Reads up to count bytes; returns the count read, 0 at the end of the file.
  size_t Read(void* buffer, size_t count);
  // Reads up to count bytes at offset straight into buffer, without the
  // file's buffer and leaving its position as it is; several threads may
  // read one file so at once. Returns the count read, fewer only at the end
  // of the file.
  size_t ReadAt(void* buffer, size_t count, uint64_t offset);
  // Reads up to count bytes at offset of what was written through this file,
  // those still in its write buffer from there: the writer thread's pass is
  // waited for, the disk is not. Returns the count read.
  size_t ReadWritten(void* buffer, size_t count, uint64_t offset);
  // Writes all count bytes or raises.
  void Write(const void* buffer, size_t count);
  // Returns the new position.
  uint64_t Seek(int64_t offset, SeekPosition from);
  uint64_t GetPosition() const { return position_; }
  uint64_t GetLength();
  // Reserves disk space for the first `bytes` of the file, so that a disk too
  // small fails now and the file system lays the file out in one go; does
  // nothing on file systems that cannot reserve.
  void Reserve(uint64_t bytes);
  // Sets the length of the file (a larger length leaves a hole).
  void SetLength(uint64_t length);
  // Writes out buffered data, then closes. Closing a file that is not open does nothing.
  void Close();
  // Closes without raising (buffered data that cannot be written is lost).
  void Abort();

  // Tells the system that the file is read once, from the start to the end,
  // so that it reads ahead further; does nothing where it cannot.
  void AdviseSequential();

  const std::string& GetFilePath() const { return path_; }
  FileRole GetRole() const { return role_; }
  int Descriptor();

  // Writes buffered data to the file.
  void Flush();
  // The bytes before `end` were written to the descriptor by other means
  // (copy_file_range); with modeWriteback they are handed to the disk too.
  void NoteWritten(uint64_t end);
  // With modeWriteback: nothing from `end` on is handed to the disk.
  void LimitWriteback(uint64_t end);

 private:
  int OpenDescriptor(const std::string& path, unsigned flags);
  int FailOpen(int errorNumber);
  [[noreturn]] void RaiseOpenFailure() const;
  void RequireOpen(FileOperation operation);
  void DropReadBuffer();
  void WriteAt(const uint8_t* bytes, size_t count, uint64_t at);
  // Passes the full write buffer to the writer thread and takes the spare.
  void HandOver();
  void WaitForWriter();
  [[noreturn]] void Raise(FileOperation operation, int errorNumber) const;

  int fd_ = -1;
  int openError_ = 0;       // errno of a failed Open(), raised at first use
  std::string openReason_;  // or the reason when it is not an errno
  bool openFailed_ = false;
  std::string path_;
  FileRole role_ = FileRole::kWork;
  uint64_t position_ = 0;  // logical position of the caller
  std::vector<uint8_t> buffer_;
  // Read buffer: bytes [0, readLength_) of buffer_ hold the file from readStart_.
  uint64_t readStart_ = 0;
  size_t readLength_ = 0;
  // Write buffer: bytes [0, writeLength_) of buffer_ go to the file at writeStart_.
  uint64_t writeStart_ = 0;
  size_t writeLength_ = 0;
  // With modeWriteBehind: the writer thread and the buffer it may be writing.
  std::unique_ptr<CWriteBehind> writer_;
  std::vector<uint8_t> spare_;
  uint64_t handedEnd_ = 0;  // the end of the bytes the writer thread has
  // With modeWriteback: hands what was written to the disk.
  std::unique_ptr<CWriteback> writeback_;

  friend void CopyFileRange(CFile& source, uint64_t sourceOffset, CFile& target,
                            uint64_t targetOffset, uint64_t count);
};

struct FileStatus {
  uint64_t size = 0;
  std::time_t modified = 0;
  bool isDirectory = false;
  bool isRegular = false;
};

// True when something exists at path; fills status when given.
bool GetFileStatus(const std::string& path, FileStatus* status = nullptr);
bool FileExists(const std::string& path);
// The absolute path with "." and ".." and repeated '/' taken out, and the
// part of its folders that exists resolved through links.
std::string NormalPath(const std::string& path);
// True when the name `written` (a name a build writes, not followed when it
// is a link) and the name `other` are one file: the same device and inode
// where both exist, else the same normal path.
bool SameFileOrName(const std::string& written, const std::string& other);
// Size in bytes; raises when the file cannot be examined. The role, here
// and below, is what the file is to the build, as CFile takes it.
uint64_t GetFileSize(const std::string& path, FileRole role);
// Removes a file; raises when it cannot.
void RemoveFile(const std::string& path, FileRole role);
// Removes a file when it exists; raises when it exists and cannot be removed.
void RemoveFileIfExists(const std::string& path, FileRole role);
// Renames, replacing an existing target; raises when it cannot.
void RenameFile(const std::string& from, const std::string& to, FileRole role);
// Creates a folder; true when it exists afterwards, else the reason in
// *errorNumber when given.
bool CreateFolder(const std::string& path, int* errorNumber = nullptr);
// The names in a folder (without "." and ".."), sorted; empty when it cannot
// be read.
std::vector<std::string> ListFolder(const std::string& path);
// Removes a folder when it is empty; false when it is not removed.
bool RemoveEmptyFolder(const std::string& path);

// A copy through a buffer uses the target file's own: by default the write
// size of the file layer (CFile::kDefaultBufferSize says how it was chosen).
inline constexpr size_t kCopyBufferSize = CFile::kDefaultBufferSize;

// Copies count bytes from source at sourceOffset to target at targetOffset.
// Where the file system can (XFS, btrfs), the whole blocks of the range are
// not copied but shared (FICLONERANGE): this needs both offsets at the same
// distance past a block boundary; the bytes before the first and after the
// last whole block are copied. The rest, and everything on file systems
// that cannot share, is copied in the kernel (copy_file_range), else through
// the target's buffer; so are ranges whose offsets lie at different
// distances past a block boundary. Both files are flushed first; their
// positions are left unchanged.
void CopyFileRange(CFile& source, uint64_t sourceOffset, CFile& target, uint64_t targetOffset,
                   uint64_t count);

}  // namespace plovdek
