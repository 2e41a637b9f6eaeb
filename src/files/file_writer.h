#pragma once
// A file opened for writing the way BANK.DAT is written: created or emptied, written, and at the
// orderly close flushed to the disk. Where a rename keeps everything the user has (one link, an
// owner, group, mode and extended attributes, the ACL among them, that a new file can take, a
// directory that lets us create it), the data goes to NAME.quennick-save, its owner's alone until
// the data is whole, and only a whole file takes the old one's place; an interrupted write leaves
// the old file whole. Everywhere else the file is written in place, keeping its links, owner,
// mode and attributes; there a write that fails (a full disk, the file-size limit) leaves the old
// contents as they were. A symbolic link is followed; a dangling one creates the file it points
// at.
//
// Two copies of the program never save at once: a save holds an flock on the old file from the
// open to the close, and on NAME.quennick-save from its creation; a save that meets another's
// gets error 70. A NAME.quennick-save whose lock is free is what a killed save left, and goes;
// no other name is ever removed.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quennick {

// Removes the NAME.quennick-save that a killed save of `name` left, never one another copy's save
// is writing. Raises nothing: what cannot be removed stays.
void RemoveLeftoverSave(const std::string& name);

class FileWriter {
 public:
  // Opens `name` for writing. Only a regular file, or a name where none exists, is opened: 75
  // for a directory, a device, a pipe or a read-only file, 70 while another copy saves it, and
  // the file errors of file_errors.h (70, 67, 61, 57...) for what the host refuses. A new file
  // gets mode 0600, whatever the umask.
  static std::unique_ptr<FileWriter> Open(const std::string& name);

  // A failed open, or a file never closed in order, leaves the old file as it was when it is
  // written beside it (the temporary file is removed), and as far as it got when in place.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Writes all of `bytes`; 61 for a full disk, 57 and the like for what the drive reports. After
  // a failed write the orderly close writes nothing more and replaces nothing; in place, the
  // old contents are then back as they were.
  void Write(std::string_view bytes);
  // The orderly close: the data flushed to the disk and the file in its place (written in place:
  // cut to what was written). Raises the file errors of the flush, rename and close.
  void Close();

 private:
  FileWriter(int fd, int lock_fd, std::filesystem::path target, std::filesystem::path temporary,
             mode_t final_mode, off_t old_size);
  void SyncDirectory() const;
  void PrepareInPlace(std::size_t size);
  void PutOldBytesBack();

  int fd_;
  int lock_fd_;                      // the old file, locked until the close; -1 for a new one
  std::filesystem::path target_;     // the file itself, links followed
  std::filesystem::path temporary_;  // NAME.quennick-save while written beside; empty in place
  mode_t final_mode_;                // what the new file gets once its data is on the disk
  off_t old_size_;                   // in place: the old file's length
  std::string old_bytes_;            // in place: the old bytes that the writes so far went over
  bool unrestorable_ = false;        // in place: the old bytes could not be read to keep them
  off_t written_bytes_ = 0;
  bool failed_ = false;
};

}  // namespace quennick
