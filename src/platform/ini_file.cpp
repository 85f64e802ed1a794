/*
 * Parses INI text into a list of raw lines plus an index over them, answers look-ups from the
 * index, edits the lines and writes the result back through a temporary file. Text enters at the
 * IniFile constructor, which runs ParseLine on each line and then Reindex. Look-ups and edits
 * reach lines by the positions stored in that index, so an edit that shifts lines has to bring it
 * up to date before returning. The path-based readers build a fresh IniFile per call through
 * LoadIniFile. WriteIniString and the delete calls go through UpdateIniFile, which holds the
 * folder lock while it reads, edits and passes changed text to ReplaceIniFileText.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace vorn::platform {
namespace {

// '\n' is not in the set because the constructor splits lines there before they are trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, so it must not outlive it. Text made of blanks
// alone leaves begin == end and gives an empty view.
std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Independent of the locale, so the bytes of UTF-8 sequences pass through unchanged. IniNameHash
// and IniNameEqual must both fold through this function to agree.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Stricter than the constructor, which splits at '\n' alone: a '\r' stored at the end of a line
// would be taken for half of a "\r\n" end on the next load.
bool HasLineBreak(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// A value stored with surrounding quotes reads without them, as the
// private-profile reader did; callers rely on it for values with blanks.
std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote from matching itself as both ends. "a b" in quotes gives a b,
  // while "a with no closing quote, or with a closing ', is returned unchanged.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Tells DeleteSection which lines may stay behind at a section's end. A line without '=' that is
// no comment counts as content and goes with the section.
bool IsSkippableTail(std::string_view text) {
  std::string_view t = Trim(text);
  return t.empty() || t.front() == ';';
}

// ---- File helpers ----------------------------------------------------------
// Every call that reads or changes the disk goes through Files(), so a test
// can fill the disk or end the process at any step of a write.

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  // Copying is disabled because two owners would close the same descriptor.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) Files().Close(m_fd);
    m_fd = fd;
  }
  // close() that reports its error (a late write error shows up here).
  bool Close() {
    int fd = m_fd;
    // Cleared before the close call, so the destructor cannot close the same number again, even
    // after an error, when another thread may already have been given it.
    m_fd = -1;
    return fd < 0 || Files().Close(fd) == 0;
  }

 private:
  int m_fd;
};

// Gives "." for "a.ini", "/" for "/a.ini" and "/etc" for "/etc/a.ini". The root needs its own
// case, since cutting at slash 0 would leave an empty name.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes go to the link's target so that a linked INI file stays linked.
std::string ResolveTarget(const std::string& path) {
  FileStatus st;
  // A path that does not exist yet is returned as given, which lets the writers create a new file
  // under it.
  if (Files().Stat(path, st, false) != 0 || !st.IsLink()) return path;
  std::string target;
  if (Files().RealPath(path, target) != 0) return path;
  return target;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const int64_t n = Files().Write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the text; the rest goes out in the next round.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the whole file. Missing file or folder: true with *existed false.
bool ReadWholeFile(const std::string& path, std::string* text, bool* existed) {
  text->clear();
  *existed = false;
  Fd fd(Files().Open(path, O_RDONLY));
  if (fd.get() < 0) {
    // A missing file counts as empty text, so callers can read and edit it without a special case.
    // Other errors, such as a refused permission, are real failures.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return false;
  }
  FileStatus st;
  if (Files().StatOpen(fd.get(), st) != 0) return false;
  // Opening a folder read-only succeeds, so it has to be told apart here, before the first read.
  if (st.IsFolder()) {
    errno = EISDIR;
    return false;
  }
  *existed = true;
  // The size is only a hint to avoid reallocations; the loop below reads until end of file, so a
  // file that grows or shrinks meanwhile is still handled.
  if (st.IsRegular() && st.size > 0) text->reserve(static_cast<std::size_t>(st.size));
  char buffer[65536];
  for (;;) {
    const int64_t n = Files().Read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Exclusive flock on a folder for the length of one read-modify-write. flock
// belongs to the open file description, so it keeps out both other threads
// (each opens the folder anew) and other processes. File systems without
// flock on folders fall back to no lock rather than to no write.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : m_fd(Files().Open(folder, O_RDONLY | O_DIRECTORY)) {
    if (m_fd.get() < 0) return;
    // Waits until the lock is free and starts again when a signal interrupts the wait. There is no
    // unlock call: closing the descriptor in the destructor of m_fd releases it.
    while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  Fd m_fd;
};

// Gives each attempt in this process its own temporary name; atomic because several threads may be
// replacing files at once.
std::atomic<unsigned> g_temp_counter{0};

}  // namespace

// ---- Names -----------------------------------------------------------------

std::size_t IniNameHash::operator()(std::string_view name) const noexcept {
  std::size_t h = 14695981039346656037ull;
  for (char c : name) {
    // Folding before mixing makes "Key" and "KEY" hash alike, as the map requires of names that
    // IniNameEqual calls equal. The unsigned cast keeps bytes above 127 from being sign-extended
    // into the upper bits.
    h ^= static_cast<unsigned char>(LowerAscii(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool IniNameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// ---- IniFile ---------------------------------------------------------------

IniFile::IniFile() = default;

IniFile::IniFile(std::string_view text) {
  // One line per '\n' plus a possible last line without one.
  m_lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  // A UTF-8 byte-order mark (editors put one first) is read past and kept.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool marked = text.starts_with(kByteOrderMark);
  if (marked) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      // Kind of end kNone marks a last line without a line break, so Text() does not add one. Text
      // that does end in '\n' leaves nothing over here and gets no extra empty line.
      m_lines.push_back(ParseLine(text, Eol::kNone));
      break;
    }
    std::string_view line = text.substr(0, nl);
    Eol eol = Eol::kLf;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      eol = Eol::kCrLf;
    }
    m_lines.push_back(ParseLine(line, eol));
    text.remove_prefix(nl + 1);
  }
  if (marked) {
    // A text that holds nothing but the mark still needs a line to carry it.
    if (m_lines.empty()) m_lines.push_back(ParseLine("", Eol::kNone));
    // Put back only into the raw text, after parsing, so the first line's name and kind are worked
    // out without the mark while Text() still writes it.
    m_lines.front().text.insert(0, kByteOrderMark);
  }
  Reindex();
}

// Keeps the raw text for Text() and adds the parsed name and value for look-ups. " Name = a=b "
// becomes an entry with name "Name" and value "a=b", since only the first '=' splits. Quotes stay
// in value; Find takes them off.
IniFile::Line IniFile::ParseLine(std::string_view text, Eol eol) {
  Line line;
  line.text.assign(text);
  line.eol = eol;
  std::string_view body = Trim(text);
  if (body.empty() || body.front() == ';') return line;
  if (body.front() == '[') {
    std::string_view name = body.substr(1);
    std::size_t close = name.find(']');
    // Without a ']' the rest of the line is the name; with one, whatever follows it is ignored but
    // stays in the raw text.
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.kind = Kind::kSection;
    line.name.assign(Trim(name));
    return line;
  }
  std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return line;
  std::string_view key = Trim(body.substr(0, eq));
  // A line such as "=x" has no key to look up and stays kOther.
  if (key.empty()) return line;
  line.kind = Kind::kEntry;
  line.name.assign(key);
  line.value.assign(Trim(body.substr(eq + 1)));
  return line;
}

// Rebuilds both index levels from m_lines in one pass. Any Section pointer obtained earlier is
// invalid afterwards.
void IniFile::Reindex() {
  m_sections.clear();
  m_firstSection.clear();
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kSection) {
      // A section's end is known only when the next header turns up; until then it is taken to be
      // the end of the file.
      if (!m_sections.empty()) m_sections.back().end = i;
      Section section;
      section.header = i;
      section.end = m_lines.size();
      m_sections.push_back(std::move(section));
      // try_emplace leaves an existing entry alone, which is what makes the first section of a
      // name win; the same holds for keys below.
      m_firstSection.try_emplace(line.name, m_sections.size() - 1);
    } else if (line.kind == Kind::kEntry && !m_sections.empty()) {
      m_sections.back().keys.try_emplace(line.name, i);
    }
  }
}

// Skips kNone, which says nothing about the file's style, and falls back to "\n" for an empty file
// or a single unterminated line.
IniFile::Eol IniFile::DefaultEol() const {
  for (const Line& line : m_lines) {
    if (line.eol != Eol::kNone) return line.eol;
  }
  return Eol::kLf;
}

// The pointer leads into m_sections and lasts until that vector changes.
const IniFile::Section* IniFile::FindSection(std::string_view section) const {
  auto it = m_firstSection.find(Trim(section));
  return it == m_firstSection.end() ? nullptr : &m_sections[it->second];
}

std::string IniFile::Text() const {
  std::size_t size = 0;
  // Two bytes per line cover the longest line end, so the appends below never reallocate.
  for (const Line& line : m_lines) size += line.text.size() + 2;
  std::string text;
  text.reserve(size);
  for (const Line& line : m_lines) {
    text += line.text;
    if (line.eol == Eol::kLf) text += '\n';
    if (line.eol == Eol::kCrLf) text += "\r\n";
  }
  return text;
}

std::optional<std::string_view> IniFile::Find(std::string_view section,
                                              std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  auto it = s->keys.find(Trim(key));
  if (it == s->keys.end()) return std::nullopt;
  return Unquote(m_lines[it->second].value);
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    const std::string& name = m_lines[m_sections[i].header].name;
    // Each header's name is in m_firstSection, so find() always hits; only the header that the
    // index points to is listed, which drops duplicates.
    if (m_firstSection.find(name)->second == i) names.push_back(name);
  }
  return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const Section* s = FindSection(section);
  if (s == nullptr) return names;
  for (std::size_t i = s->header + 1; i < s->end; ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kEntry && s->keys.find(line.name)->second == i) {
      names.push_back(line.name);
    }
  }
  return names;
}

// Three cases: an existing key is rewritten on its line, a new key is inserted into its section,
// and a missing section is appended with the key. All checks come before the first change, so a
// refused call leaves the object as it was.
bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.find(']') != std::string_view::npos || HasLineBreak(section) || key.empty() ||
      key.find('=') != std::string_view::npos || HasLineBreak(key) || key.front() == '[' ||
      key.front() == ';' || HasLineBreak(value)) {
    errno = EINVAL;
    return false;
  }
  const Eol eol = DefaultEol();
  const Section* s = FindSection(section);
  if (s != nullptr) {
    auto it = s->keys.find(key);
    if (it != s->keys.end()) {
      // Rewrite in place with the file's own spelling of the key.
      Line& line = m_lines[it->second];
      std::string text = line.name;
      text += '=';
      text += value;
      line = ParseLine(text, line.eol);
      return true;  // same key on the same line: the index stands
    }
    // After the section's last entry; searched from the end, where it
    // nearly always is, so that a section written key by key stays linear.
    std::size_t at = s->header + 1;
    for (std::size_t i = s->end; i > s->header + 1; --i) {
      if (m_lines[i - 1].kind == Kind::kEntry) {
        at = i;
        break;
      }
    }
    // The line above may be the file's last one without a line break; the new key would otherwise
    // be joined to it in Text().
    if (m_lines[at - 1].eol == Eol::kNone) m_lines[at - 1].eol = eol;
    std::string text(key);
    text += '=';
    text += value;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(text, eol));
    // Inserting into m_lines does not touch m_sections, so s is still valid here. Earlier keys of
    // this section keep their positions too, as the new line goes after the last entry.
    if (s == &m_sections.back()) {
      // Nothing after the last section moves (a file written key by key
      // stays linear instead of reindexing every line for each key).
      m_sections.back().end = m_lines.size();
      m_sections.back().keys.try_emplace(m_lines[at].name, at);
      return true;
    }
  } else {
    if (!m_lines.empty()) {
      if (m_lines.back().eol == Eol::kNone) m_lines.back().eol = eol;
      // Adds the separating blank line only when the file does not already end in one.
      if (!Trim(m_lines.back().text).empty()) m_lines.push_back(ParseLine("", eol));
    }
    std::string header = "[";
    header += section;
    header += ']';
    m_lines.push_back(ParseLine(header, eol));
    std::string text(key);
    text += '=';
    text += value;
    m_lines.push_back(ParseLine(text, eol));
    // The new section ends the file: index it alone.
    const std::size_t at = m_lines.size() - 2;
    if (!m_sections.empty()) m_sections.back().end = at;
    Section added;
    added.header = at;
    added.end = m_lines.size();
    added.keys.try_emplace(m_lines[at + 1].name, at + 1);
    m_sections.push_back(std::move(added));
    m_firstSection.try_emplace(m_lines[at].name, m_sections.size() - 1);
    return true;
  }
  // Reached only when a key was inserted ahead of other sections, whose stored positions are now
  // all one too low.
  Reindex();
  return true;
}

// Works on the first section of that name only, but removes duplicates of the key inside it, since
// otherwise a later duplicate would become the value that Find returns.
bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  const Section* s = FindSection(section);
  if (s == nullptr) return true;
  key = Trim(key);
  IniNameEqual equal;
  for (std::size_t i = s->end; i-- > s->header + 1;) {
    if (m_lines[i].kind == Kind::kEntry && equal(m_lines[i].name, key)) {
      m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  Reindex();
  return true;
}

bool IniFile::DeleteSection(std::string_view section) {
  // One section per round: erasing shifts the lines of every later section.
  while (const Section* found = FindSection(section)) {
    const Section& s = *found;
    // cut becomes one past the last line that is neither blank nor a comment, so the section's
    // closing comments are kept.
    std::size_t cut = s.header + 1;
    for (std::size_t i = s.header + 1; i < s.end; ++i) {
      if (!IsSkippableTail(m_lines[i].text)) cut = i + 1;
    }
    // Do not leave two blank lines, or a trailing one, where the section stood.
    std::size_t start = s.header;
    // The start of the file counts as blank, so a leading section does not leave an empty first
    // line.
    bool blank_before = start == 0 || Trim(m_lines[start - 1].text).empty();
    if (cut == m_lines.size()) {
      if (start > 0 && blank_before) --start;
    } else if (blank_before && Trim(m_lines[cut].text).empty() && m_lines[cut].eol != Eol::kNone) {
      ++cut;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(start),
                 m_lines.begin() + static_cast<std::ptrdiff_t>(cut));
    Reindex();
  }
  return true;
}

void IniFile::Clear() {
  m_lines.clear();
  Reindex();
}

// ---- Files -----------------------------------------------------------------

bool LoadIniFile(const std::string& path, IniFile* file, bool* existed) {
  std::string text;
  bool found = false;
  // On failure *file and *existed are left as they were.
  if (!ReadWholeFile(path, &text, &found)) return false;
  *file = IniFile(text);
  if (existed != nullptr) *existed = found;
  return true;
}

// Order matters: write, fsync, close and only then rename, so the target's name never points to
// text that has not reached the disk.
bool ReplaceIniFileText(const std::string& path, std::string_view text) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = ResolveTarget(path);
  FileStatus old_stat;
  const bool had_file = Files().Stat(target, old_stat) == 0;
  if (had_file && !old_stat.IsRegular()) {
    errno = old_stat.IsFolder() ? EISDIR : EINVAL;
    return false;
  }
  // rename() would replace a read-only file too; keep the owner's protection.
  if (had_file && Files().Access(target, W_OK) != 0) return false;

  // The temporary file sits beside the target so that rename stays on one
  // file system and is atomic.
  std::string temp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_temp_counter.fetch_add(1));
    // O_EXCL refuses a name that already exists, perhaps left by a process that ended midway;
    // EEXIST then moves on to the next counter value, while other errors end the call.
    fd.Reset(Files().Open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (fd.get() < 0 && errno != EEXIST) return false;
  }
  if (fd.get() < 0) return false;

  // Closing and removing may overwrite errno, so the original cause is saved and restored for the
  // caller. After a successful or failed Close() the Fd is empty and Reset() does nothing.
  auto fail = [&temp](Fd& open_fd) {
    int saved = errno;
    open_fd.Reset();
    Files().Remove(temp);
    errno = saved;
    return false;
  };
  // The mode given to open is reduced by the umask, so the old bits are set explicitly. The mask
  // drops the file-type bits of the mode.
  if (had_file && ::fchmod(fd.get(), old_stat.mode & 07777) != 0) return fail(fd);
  if (!WriteAll(fd.get(), text)) return fail(fd);
  if (Files().Sync(fd.get()) != 0) return fail(fd);
  // Checked before the rename, because a write error reported this late must still leave the old
  // file in place.
  if (!fd.Close()) return fail(fd);
  if (Files().Rename(temp, target) != 0) return fail(fd);

  // Make the rename itself durable; failure here no longer loses data.
  Fd folder(Files().Open(FolderOf(target), O_RDONLY | O_DIRECTORY));
  if (folder.get() >= 0) Files().Sync(folder.get());
  return true;
}

bool SaveIniFile(const std::string& path, const IniFile& file) {
  return ReplaceIniFileText(path, file.Text());
}

// The lock is taken before the read, so no other writer using it can slip in between read and
// replace. It is placed on the folder of the resolved target, so writers coming through different
// links to one file meet at the same lock.
bool UpdateIniFile(const std::string& path, const std::function<bool(IniFile&)>& edit) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  FolderLock lock(FolderOf(ResolveTarget(path)));
  std::string before;
  bool existed = false;
  if (!ReadWholeFile(path, &before, &existed)) return false;
  IniFile file(before);
  if (!edit(file)) return false;
  std::string after = file.Text();
  // Comparing the whole text spares a rewrite when an edit changed nothing, such as setting a key
  // to the value it has.
  if (existed && after == before) return true;
  if (!existed && after.empty()) return true;
  return ReplaceIniFileText(path, after);
}

// ---- Private-profile style calls -------------------------------------------

std::optional<std::string> ReadIniString(const std::string& path, std::string_view section,
                                         std::string_view key) {
  IniFile file;
  if (!LoadIniFile(path, &file)) return std::nullopt;
  std::optional<std::string_view> value = file.Find(section, key);
  if (!value) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Clears what earlier system calls may have left in errno, so a caller can tell success by it.
  errno = 0;
  // A copy is needed because the view points into the local IniFile.
  return std::string(*value);
}

std::string GetIniString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view default_value) {
  std::optional<std::string> value = ReadIniString(path, section, key);
  return value ? std::move(*value) : std::string(default_value);
}

int GetIniInt(const std::string& path, std::string_view section, std::string_view key,
              int default_value) {
  std::optional<std::string> value = ReadIniString(path, section, key);
  // The default stands in only for a missing or unreadable value; a key that is present but holds
  // no digits gives 0.
  return value ? ParseIniInt(*value) : default_value;
}

bool WriteIniString(const std::string& path, std::string_view section,
                    std::optional<std::string_view> key, std::optional<std::string_view> value) {
  return UpdateIniFile(path, [&](IniFile& file) {
    // The key is tested first, so without one the section is deleted even if a value was passed.
    if (!key) return file.DeleteSection(section);
    if (!value) return file.DeleteKey(section, *key);
    return file.Set(section, *key, *value);
  });
}

bool DeleteIniKey(const std::string& path, std::string_view section, std::string_view key) {
  return WriteIniString(path, section, key, std::nullopt);
}

bool DeleteIniSection(const std::string& path, std::string_view section) {
  return WriteIniString(path, section, std::nullopt, std::nullopt);
}

std::vector<std::string> ListIniSections(const std::string& path) {
  IniFile file;
  if (!LoadIniFile(path, &file)) return {};
  return file.SectionNames();
}

std::vector<std::string> ListIniKeys(const std::string& path, std::string_view section) {
  IniFile file;
  if (!LoadIniFile(path, &file)) return {};
  return file.KeyNames(section);
}

// ---- Number text -----------------------------------------------------------

long long ParseIniInt64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // At most one sign is taken, and digits must follow it directly: "- 5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate towards the negative side, which holds one value more.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // True when value * 10 - digit would fall below LLONG_MIN; testing by division avoids the
    // overflow itself. At value -922337203685477580 the digit 8 still fits and gives exactly
    // LLONG_MIN, while 9 saturates. Once there, each further digit takes this branch again.
    if (value < (LLONG_MIN + digit) / 10) {
      value = LLONG_MIN;
    } else {
      value = value * 10 - digit;
    }
  }
  if (negative) return value;
  // LLONG_MIN has no positive counterpart, so it becomes LLONG_MAX. For "42" the loop yields -4,
  // then -42, and the result is 42.
  return value == LLONG_MIN ? LLONG_MAX : -value;
}

// Clamps the 64-bit result instead of casting it directly: "3000000000" gives INT_MAX rather than
// a wrapped negative number.
int ParseIniInt(std::string_view text) {
  long long value = ParseIniInt64(text);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace vorn::platform
