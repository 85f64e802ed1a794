/*
 * Maps the sections of a look file to the object's fields and back, with Apply turning each
 * picture or page path into its stored and absolute forms. Apply resolves relative paths against
 * m_cfgFolder, so the folder is set before paths are loaded or assigned. The Load and Save that
 * take a path open a batch and hand it to their worker overloads, which do the field work.
 */
#include "support/project/look_file.h"

#include "support/project/ini_worker.h"
#include "support/util/paths.h"

void CVornFileLCL::Reset() {
  // The assignment below replaces every field, so the limitation is carried across it in a local.
  std::string limitation = std::move(m_limitation);
  *this = CVornFileLCL();
  m_limitation = std::move(limitation);
}

std::string CVornFileLCL::MakeAbsolutePath(const std::string& path) const {
  return ConnectPaths(m_cfgFolder, path);
}

std::string CVornFileLCL::MakeRelativePath(const std::string& path) const {
  // The "::" is needed: inside the class the bare name finds this one-argument member, not the
  // free function.
  return ::MakeRelativePath(path, m_cfgFolder);
}

void CVornFileLCL::Apply(PathPair& pair, const std::string& path) const {
  if (path.empty()) {
    pair = {};
    return;
  }
  // Copy first: path may be one of pair's own strings (SetCFGPath).
  std::string absolute = path;
  // With folder "/proj", "img/a.bmp" becomes "/proj/img/a.bmp"; an absolute path skips the join.
  if (!IsAbsolutePath(absolute)) {
    absolute = ConnectPaths(m_cfgFolder.empty() ? GetAppDirectory() : m_cfgFolder, absolute);
  }
  // Must come before the move below, which gives up the text of absolute.
  pair.stored = ::MakeRelativePath(absolute, m_cfgFolder);
  pair.absolute = std::move(absolute);
}

void CVornFileLCL::SetCFGPath(const std::string& folder) {
  m_cfgFolder = folder;
  RemoveLastSlash(m_cfgFolder);
  // The stored forms are resolved again, so relative ones follow the folder: "a.bmp" under "/old"
  // now means "/new/a.bmp".
  for (PathPair* pair : {&m_background, &m_splash, &m_about, &m_profileBackground}) {
    const std::string stored = pair->stored;
    Apply(*pair, stored);
  }
}

void CVornFileLCL::SetBackground(const std::string& path) { Apply(m_background, path); }
void CVornFileLCL::SetSplash(const std::string& path) { Apply(m_splash, path); }
void CVornFileLCL::SetPersonalProfileBackground(const std::string& path) {
  Apply(m_profileBackground, path);
}
void CVornFileLCL::SetAbout(const std::string& path) { Apply(m_about, path); }

void CVornFileLCL::SetRegistryString(const std::string& text) {
  // Without a backslash find gives npos and substr keeps the whole text; "Shop\Main" becomes
  // "Shop".
  m_registry = text.substr(0, text.find('\\'));
}

// ---- Load and save ---------------------------------------------------------

int CVornFileLCL::Load(const std::string& path) {
  // With the throw flag clear, a missing file or key reads as absent instead of raising.
  INIWorker worker(path, 0);
  worker.BeginBatch();  // one read of the file
  Load(worker);
  worker.DiscardBatch();
  return 1;
}

int CVornFileLCL::Load(INIWorker& worker) {
  std::string text;

  worker.SetSection("Background");
  Apply(m_background, worker.GetString("Path", text) ? text : std::string());
  worker.GetBoolean("Tile", m_tile, 0);

  worker.SetSection("Header");
  worker.GetString("Title", m_header);
  worker.GetString("Print", m_printHeader);

  worker.SetSection("Splash Screen");
  if (worker.GetString("Path", text)) {
    Apply(m_splash, text);
    worker.GetNum("Display Time", m_splashTime, 1);
  } else {
    m_splash = {};
  }

  worker.SetSection("Personal Profile");
  worker.GetString("Layout", m_limitation);
  int on = 0;
  // The background and colour mean something only while the page is on; a
  // page switched off keeps its old keys in the file, which must not read
  // back.
  if (worker.GetBoolean("On", on) && on) {
    m_profileOn = 1;
    Apply(m_profileBackground, worker.GetString("Background", text) ? text : std::string());
    if (!worker.GetColor("Color", m_profileColor)) m_profileColor = 0;
  } else {
    m_profileOn = 0;
    m_profileBackground = {};
    m_profileColor = 0;
  }

  worker.SetSection("About");
  Apply(m_about, worker.GetString("Path", text) ? text : std::string());

  worker.SetSection("Registry");
  worker.GetString("Name", m_registry);
  return 1;
}

int CVornFileLCL::Save(const std::string& path) {
  try {
    // The throw flag sends a failed write to the catch below; the uncommitted batch goes away with
    // the worker, so the old file stays whole.
    INIWorker worker(path, 1);
    // All keys reach the file in one atomic replace.
    worker.BeginBatch();
    if (!Save(worker)) return 0;
    return worker.CommitBatch();
  } catch (const VornINIException&) {
    return 0;
  }
}

// Stops at the first failed write. Without a batch on the worker, the keys put before it are
// already in the file.
int CVornFileLCL::Save(INIWorker& worker) const {
  worker.SetSection("Background");
  if (!worker.PutString("Path", m_background.stored) || !worker.PutBoolean("Tile", m_tile)) return 0;
  worker.SetSection("Header");
  if (!worker.PutString("Title", m_header) || !worker.PutString("Print", m_printHeader)) return 0;
  worker.SetSection("Splash Screen");
  if (!worker.PutString("Path", m_splash.stored) || !worker.PutNum("Display Time", m_splashTime)) {
    return 0;
  }
  worker.SetSection("Personal Profile");
  if (!worker.PutString("Layout", "10  153") || !worker.PutBoolean("On", m_profileOn)) return 0;
  if (m_profileOn && (!worker.PutString("Background", m_profileBackground.stored) ||
                      !worker.PutColor("Color", m_profileColor))) {
    return 0;
  }
  worker.SetSection("About");
  if (!worker.PutString("Path", m_about.stored)) return 0;
  worker.SetSection("Registry");
  return worker.PutString("Name", m_registry);
}
