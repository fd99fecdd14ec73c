#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/WriteBehind.h"

namespace plovdek {

namespace {

const char* NonRegularKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The folder part of a path: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CFile::CFile(const std::string& path, FileRole role, unsigned flags, size_t bufferSize) {
  if (!Open(path, role, flags, bufferSize)) RaiseOpenFailure();
}

CFile::~CFile() {
  Abort();
}

bool CFile::Open(const std::string& path, FileRole role, unsigned flags, size_t bufferSize) {
  Abort();
  path_ = path;
  role_ = role;
  position_ = 0;
  readStart_ = writeStart_ = 0;
  readLength_ = writeLength_ = 0;
  openFailed_ = false;
  openReason_.clear();
  fd_ = OpenDescriptor(path, flags);
  if (fd_ < 0) return false;
  if (buffer_.size() != bufferSize) buffer_.assign(std::max<size_t>(bufferSize, 2048), 0);
  if (flags & modeWriteBehind) {
    spare_.assign(buffer_.size(), 0);
    writer_ = std::make_unique<CWriteBehind>(fd_);
  }
  if (flags & modeWriteback) writeback_ = std::make_unique<CWriteback>(fd_);
  return true;
}

// A file created is always a new one: whatever had the name (a link, a file
// with other names, a FIFO) is removed first, so nothing it points at is
// written. A file opened is a regular file; it is opened without waiting, so a
// FIFO or device at the name is refused rather than blocking.
int CFile::OpenDescriptor(const std::string& path, unsigned flags) {
  int oflags = O_CLOEXEC;
  switch (flags & 0x3) {
    case modeWrite:
      oflags |= O_WRONLY;
      break;
    case modeReadWrite:
      oflags |= O_RDWR;
      break;
    default:
      oflags |= O_RDONLY;
      break;
  }
  const bool input = (flags & 0x3) == modeRead && !(flags & modeCreate);
  if (flags & modeCreate) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return FailOpen(errno);
    oflags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  if (input) oflags |= O_NONBLOCK;
  if (flags & modeUnnamed) oflags |= O_TMPFILE;
  const int fd = ::open((flags & modeUnnamed ? FolderOf(path) : path).c_str(), oflags, 0666);
  if (fd < 0) return FailOpen(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return FailOpen(error);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FailOpen(EISDIR);
  }
  if (input && !S_ISREG(st.st_mode)) {
    ::close(fd);
    openReason_ = std::string("it is ") + NonRegularKind(st.st_mode) + ", not a regular file";
    return FailOpen(0);
  }
  if (input) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CFile::FailOpen(int errorNumber) {
  openError_ = errorNumber;
  openFailed_ = true;
  return -1;
}

void CFile::Raise(FileOperation operation, int errorNumber) const {
  throw CFileException(operation, role_, path_, errorNumber);
}

void CFile::RaiseOpenFailure() const {
  if (!openReason_.empty()) throw CFileException(FileOperation::kOpen, role_, path_, openReason_);
  throw CFileException(FileOperation::kOpen, role_, path_, openError_);
}

void CFile::RequireOpen(FileOperation operation) {
  if (fd_ >= 0) return;
  if (openFailed_) RaiseOpenFailure();
  throw CFileException(operation, role_, path_.empty() ? std::string("(no file)") : path_,
                       std::string("the file is not open"));
}

int CFile::Descriptor() {
  RequireOpen(FileOperation::kUse);
  return fd_;
}

void CFile::AdviseSequential() {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void CFile::DropReadBuffer() {
  readLength_ = 0;
  readStart_ = 0;
}

void CFile::WriteAt(const uint8_t* p, size_t left, uint64_t at) {
  while (left > 0) {
    ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(FileOperation::kWrite, errno);
    }
    if (n == 0) Raise(FileOperation::kWrite, ENOSPC);
    p += n;
    left -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  NoteWritten(at);
}

void CFile::NoteWritten(uint64_t end) {
  if (writeback_) writeback_->Written(end);
}

void CFile::LimitWriteback(uint64_t end) {
  if (writeback_) writeback_->Limit(end);
}

void CFile::HandOver() {
  WaitForWriter();
  writer_->Start(buffer_.data(), writeLength_, writeStart_);
  handedEnd_ = writeStart_ + writeLength_;
  buffer_.swap(spare_);
  writeLength_ = 0;
}

void CFile::WaitForWriter() {
  if (const int error = writer_->Wait()) {
    writeLength_ = 0;
    Raise(FileOperation::kWrite, error);
  }
  NoteWritten(handedEnd_);
}

size_t CFile::ReadWritten(void* destination, size_t count, uint64_t offset) {
  if (fd_ < 0) RequireOpen(FileOperation::kRead);
  // What the writer thread holds reaches the file; the next hand-over notes
  // it as written.
  if (writer_)
    if (const int error = writer_->Wait()) Raise(FileOperation::kWrite, error);
  auto* out = static_cast<uint8_t*>(destination);
  const uint64_t buffered = writeLength_ > 0 ? writeStart_ : UINT64_MAX;
  size_t done = 0;
  if (offset < buffered) {
    const size_t fromFile = static_cast<size_t>(std::min<uint64_t>(count, buffered - offset));
    done = ReadAt(out, fromFile, offset);
    if (done < fromFile) return done;
  }
  const uint64_t at = offset + done;
  if (done < count && writeLength_ > 0 && at >= writeStart_ && at < writeStart_ + writeLength_) {
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(count - done, writeStart_ + writeLength_ - at));
    std::memcpy(out + done, buffer_.data() + (at - writeStart_), n);
    done += n;
  }
  return done;
}

void CFile::Flush() {
  if (fd_ < 0) return;
  if (writer_) {
    if (writeLength_ > 0) HandOver();
    WaitForWriter();
    return;
  }
  if (writeLength_ == 0) return;
  const size_t length = writeLength_;
  // Emptied first: a failed write must not be retried from the destructor.
  writeLength_ = 0;
  WriteAt(buffer_.data(), length, writeStart_);
}

size_t CFile::Read(void* destination, size_t count) {
  RequireOpen(FileOperation::kRead);
  if (writeLength_ > 0 || writer_) Flush();
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    if (position_ >= readStart_ && position_ < readStart_ + readLength_) {
      size_t offset = static_cast<size_t>(position_ - readStart_);
      size_t n = std::min(count - done, readLength_ - offset);
      std::memcpy(out + done, buffer_.data() + offset, n);
      done += n;
      position_ += n;
      continue;
    }
    size_t want = count - done;
    uint8_t* target = want >= buffer_.size() ? out + done : buffer_.data();
    size_t ask = want >= buffer_.size() ? want : buffer_.size();
    ssize_t n = ::pread(fd_, target, ask, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(FileOperation::kRead, errno);
    }
    if (n == 0) break;
    if (target == buffer_.data()) {
      readStart_ = position_;
      readLength_ = static_cast<size_t>(n);
    } else {
      done += static_cast<size_t>(n);
      position_ += static_cast<uint64_t>(n);
    }
  }
  return done;
}

size_t CFile::ReadAt(void* destination, size_t count, uint64_t offset) {
  if (fd_ < 0) RequireOpen(FileOperation::kRead);
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(FileOperation::kRead, errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void CFile::Write(const void* source, size_t count) {
  RequireOpen(FileOperation::kWrite);
  if (count == 0) return;
  if (readLength_ > 0) DropReadBuffer();
  if (writeLength_ > 0 && position_ != writeStart_ + writeLength_) Flush();
  const auto* in = static_cast<const uint8_t*>(source);
  if (writeLength_ == 0) writeStart_ = position_;
  size_t done = 0;
  while (done < count) {
    size_t room = buffer_.size() - writeLength_;
    if (!writer_ && writeLength_ == 0 && count - done >= buffer_.size()) {
      // A large write goes straight to the file, without a copy.
      const size_t n = count - done;
      WriteAt(in + done, n, position_);
      done += n;
      position_ += n;
      writeStart_ = position_;
      continue;
    }
    size_t n = std::min(room, count - done);
    std::memcpy(buffer_.data() + writeLength_, in + done, n);
    writeLength_ += n;
    done += n;
    position_ += n;
    if (writeLength_ == buffer_.size()) {
      if (writer_)
        HandOver();
      else
        Flush();
      writeStart_ = position_;
    }
  }
}

uint64_t CFile::GetLength() {
  RequireOpen(FileOperation::kGetLength);
  if (writer_) Flush();
  struct stat st;
  if (::fstat(fd_, &st) != 0) Raise(FileOperation::kGetLength, errno);
  uint64_t length = static_cast<uint64_t>(st.st_size);
  if (writeLength_ > 0) length = std::max(length, writeStart_ + writeLength_);
  return length;
}

void CFile::Reserve(uint64_t bytes) {
  RequireOpen(FileOperation::kReserve);
  if (::fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0) return;
  if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO)
    Raise(FileOperation::kWrite, errno);
}

void CFile::SetLength(uint64_t length) {
  RequireOpen(FileOperation::kSetLength);
  Flush();
  DropReadBuffer();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Raise(FileOperation::kSetLength, errno);
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  RequireOpen(FileOperation::kSeek);
  int64_t base = 0;
  if (from == current) base = static_cast<int64_t>(position_);
  if (from == end) base = static_cast<int64_t>(GetLength());
  int64_t target = base + offset;
  if (target < 0) Raise(FileOperation::kSeek, EINVAL);
  position_ = static_cast<uint64_t>(target);
  return position_;
}

void CFile::Close() {
  if (fd_ < 0) {
    openFailed_ = false;
    return;
  }
  try {
    Flush();
  } catch (...) {
    writer_.reset();
    writeback_.reset();
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  writer_.reset();
  writeback_.reset();
  int fd = fd_;
  fd_ = -1;
  DropReadBuffer();
  if (::close(fd) != 0 && errno != EINTR) Raise(FileOperation::kClose, errno);
}

void CFile::Abort() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
  }
  writer_.reset();
  writeback_.reset();
  ::close(fd_);
  fd_ = -1;
  writeLength_ = 0;
  DropReadBuffer();
}

bool GetFileStatus(const std::string& path, FileStatus* status) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (status) {
    status->size = static_cast<uint64_t>(st.st_size);
    status->modified = st.st_mtime;
    status->isDirectory = S_ISDIR(st.st_mode);
    status->isRegular = S_ISREG(st.st_mode);
  }
  return true;
}

bool FileExists(const std::string& path) {
  FileStatus status;
  return GetFileStatus(path, &status) && !status.isDirectory;
}

std::string NormalPath(const std::string& given) {
  std::string path = given;
  if (path.empty() || path.front() != '/') {
    char cwd[PATH_MAX];
    path = std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
  }
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  // The deepest folder that exists, resolved; the rest as written.
  for (size_t kept = parts.size(); kept-- > 0;) {
    std::string folder;
    for (size_t i = 0; i < kept; ++i) folder += "/" + parts[i];
    char resolved[PATH_MAX];
    if (!::realpath(folder.empty() ? "/" : folder.c_str(), resolved)) continue;
    std::string result = resolved;
    for (size_t i = kept; i < parts.size(); ++i)
      result += (result.back() == '/' ? "" : "/") + parts[i];
    return result;
  }
  return "/";
}

bool SameFileOrName(const std::string& written, const std::string& other) {
  if (written.empty() || other.empty()) return false;
  struct stat sw, so, lo;
  if (::lstat(written.c_str(), &sw) == 0) {
    if (::stat(other.c_str(), &so) == 0 && sw.st_dev == so.st_dev && sw.st_ino == so.st_ino)
      return true;
    if (::lstat(other.c_str(), &lo) == 0 && sw.st_dev == lo.st_dev && sw.st_ino == lo.st_ino)
      return true;
  }
  return NormalPath(written) == NormalPath(other);
}

uint64_t GetFileSize(const std::string& path, FileRole role) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw CFileException(FileOperation::kExamine, role, path, errno);
  return static_cast<uint64_t>(st.st_size);
}

void RemoveFile(const std::string& path, FileRole role) {
  if (::unlink(path.c_str()) != 0) throw CFileException(FileOperation::kRemove, role, path, errno);
}

void RemoveFileIfExists(const std::string& path, FileRole role) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw CFileException(FileOperation::kRemove, role, path, errno);
}

void RenameFile(const std::string& from, const std::string& to, FileRole role) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw CFileException(FileOperation::kRename, role, from + " to " + to, errno);
}

bool CreateFolder(const std::string& path, int* errorNumber) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (errorNumber) *errorNumber = error;
  return false;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(path.c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

bool RemoveEmptyFolder(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

namespace {

// One call of CopyFileRange: the two files and where the bytes go.
struct RangeCopy {
  CFile& source;
  CFile& target;
  int in;
  int out;
  std::span<uint8_t> buffer;  // the target's own, empty while the copy runs
};

bool IsSpaceError(int errorNumber) {
  return errorNumber == ENOSPC || errorNumber == EIO || errorNumber == EFBIG ||
         errorNumber == EDQUOT;
}

[[noreturn]] void RaiseEndOfSource(const RangeCopy& copy) {
  throw CFileException(FileOperation::kRead, copy.source.GetRole(), copy.source.GetFilePath(),
                       std::string("unexpected end of file"));
}

// The part of a range that FICLONERANGE can share: both offsets the same
// distance past a block boundary, whole blocks only. `skip` bytes come
// before it.
struct ClonableSpan {
  uint64_t skip = 0;
  uint64_t length = 0;
};

ClonableSpan FindClonableSpan(uint64_t from, uint64_t to, uint64_t count, uint64_t block) {
  if (block == 0 || from % block != to % block) return {};
  const uint64_t skip = (block - from % block) % block;
  if (skip >= count) return {};
  return {skip, (count - skip) / block * block};
}

// Shares the extents of the source range with the target range; false when
// the file system cannot (then nothing changed).
bool CloneSpan(const RangeCopy& copy, uint64_t from, uint64_t to, uint64_t count) {
  file_clone_range range{};
  range.src_fd = copy.in;
  range.src_offset = from;
  range.src_length = count;
  range.dest_offset = to;
  if (::ioctl(copy.out, FICLONERANGE, &range) == 0) return true;
  if (IsSpaceError(errno))
    throw CFileException(FileOperation::kWrite, copy.target.GetRole(), copy.target.GetFilePath(),
                         errno);
  return false;  // EOPNOTSUPP, EXDEV, EINVAL (alignment), ...: copy instead
}

void CopyThroughBuffer(const RangeCopy& copy, uint64_t from, uint64_t to, uint64_t count) {
  const std::span<uint8_t> chunk = copy.buffer;
  while (count > 0) {
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
    const ssize_t n = ::pread(copy.in, chunk.data(), ask, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw CFileException(FileOperation::kRead, copy.source.GetRole(), copy.source.GetFilePath(),
                           errno);
    if (n == 0) RaiseEndOfSource(copy);
    size_t written = 0;
    while (written < static_cast<size_t>(n)) {
      const ssize_t w = ::pwrite(copy.out, chunk.data() + written, static_cast<size_t>(n) - written,
                                 static_cast<off_t>(to + written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        throw CFileException(FileOperation::kWrite, copy.target.GetRole(),
                             copy.target.GetFilePath(), errno);
      written += static_cast<size_t>(w);
    }
    from += static_cast<uint64_t>(n);
    to += static_cast<uint64_t>(n);
    count -= static_cast<uint64_t>(n);
  }
}

// Copies in the kernel (copy_file_range) where it can, else through a buffer.
void CopyBytes(const RangeCopy& copy, uint64_t from, uint64_t to, uint64_t count) {
  while (count > 0) {
    auto inOffset = static_cast<off_t>(from);
    auto outOffset = static_cast<off_t>(to);
    const auto ask = static_cast<size_t>(std::min<uint64_t>(count, 1u << 30));
    const ssize_t n = ::copy_file_range(copy.in, &inOffset, copy.out, &outOffset, ask, 0);
    if (n > 0) {
      from += static_cast<uint64_t>(n);
      to += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) RaiseEndOfSource(copy);
    if (errno == EINTR) continue;
    if (IsSpaceError(errno))
      throw CFileException(FileOperation::kWrite, copy.target.GetRole(), copy.target.GetFilePath(),
                           errno);
    return CopyThroughBuffer(copy, from, to, count);  // not supported here
  }
}

}  // namespace

void CopyFileRange(CFile& source, uint64_t sourceOffset, CFile& target, uint64_t targetOffset,
                   uint64_t count) {
  source.Flush();
  target.Flush();
  // The target's buffer carries a copy that goes through one; what it held
  // of the file may be overwritten by the copy anyway.
  target.DropReadBuffer();
  const RangeCopy copy{source, target, source.Descriptor(), target.Descriptor(), target.buffer_};
  struct statfs disk;
  const uint64_t block = ::fstatfs(copy.out, &disk) == 0 ? static_cast<uint64_t>(disk.f_bsize) : 0;
  const ClonableSpan span = FindClonableSpan(sourceOffset, targetOffset, count, block);
  if (span.length > 0 &&
      CloneSpan(copy, sourceOffset + span.skip, targetOffset + span.skip, span.length)) {
    CopyBytes(copy, sourceOffset, targetOffset, span.skip);
    const uint64_t done = span.skip + span.length;
    CopyBytes(copy, sourceOffset + done, targetOffset + done, count - done);
    target.NoteWritten(targetOffset + count);
    return;
  }
  if (block > 0 && sourceOffset % block != targetOffset % block) {
    // Each block of the target takes parts of two of the source: the
    // kernel's copy of such a range was slower than one through the buffer
    // (docs/platform.md, "Copies"). Parts 2 to 9 of a split title start so.
    CopyThroughBuffer(copy, sourceOffset, targetOffset, count);
    target.NoteWritten(targetOffset + count);
    return;
  }
  // The bytes up to the first block boundary go on their own, so that the
  // rest is copied block-aligned: a copy that starts in the middle of a
  // block on both sides (the image's pieces between progress reports) made
  // a whole build's flush longer (docs/platform.md, "Copies").
  CopyBytes(copy, sourceOffset, targetOffset, span.skip);
  CopyBytes(copy, sourceOffset + span.skip, targetOffset + span.skip, count - span.skip);
  target.NoteWritten(targetOffset + count);
}

}  // namespace plovdek
