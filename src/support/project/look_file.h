#pragma once
// The look file of a project (".lcl"): how its search pages and viewer look.
// Written and read by the search-form wizard.
//
// Layout, in the order Save writes it (keys missing on load take the default
// in brackets):
//   [Background]        Path (stored form) [""], Tile YES/NO [NO]
//   [Header]            Title [""], Print [""]
//   [Splash Screen]     Path (stored form) [""], Display Time [1]
//   [Personal Profile]  Layout (always written as "10  153"; read into the
//                       limitation) [""], On YES/NO [NO], and only when on:
//                       Background (stored form) [""], Color "r g b" [0 0 0]
//   [About]             Path (stored form) [""]
//   [Registry]          Name [""]
//
// Picture and page paths are held twice: the stored form (relative to the
// configuration folder when it can be) and the absolute form. Setting a
// path: an empty path empties both; an absolute path is the absolute form
// and is made relative for storing; a relative path is joined to the
// configuration folder (or, without one, to the program's folder).
//
// Save keeps every other key of the file and replaces the file atomically.
// A plain value: copy freely; no locking inside.
#include <cstdint>
#include <string>

class INIWorker;

class CVornFileLCL {
 public:
  CVornFileLCL() = default;

  // Every string empty except the limitation, which stays; flags and colour
  // 0; display time 1; configuration folder empty.
  void Reset();

  // Missing keys take their defaults (the object is not reset first: call
  // Reset for a fresh object). Paths are resolved against the configuration
  // folder set at the time. Always 1.
  int Load(const std::string& path);
  // 1 on success; 0 with the previous file whole on failure (never raises).
  int Save(const std::string& path);
  // The same through a worker (its batch, if any, decides when the file is
  // written); raises VornINIException on a failed write when the worker's
  // throw flag is set.
  int Load(INIWorker& worker);
  int Save(INIWorker& worker) const;

  // The folder of the project's configuration file; stored without a
  // trailing "/". The absolute forms of the stored paths follow it.
  void SetCFGPath(const std::string& folder);
  const std::string& GetCFGPath() const { return m_cfgFolder; }

  // Path setters take a path as the user gave it; getters return the
  // absolute form, GetPart... the stored form.
  void SetBackground(const std::string& path);
  const std::string& GetBackground() const { return m_background.absolute; }
  const std::string& GetPartBackground() const { return m_background.stored; }
  void SetSplash(const std::string& path);
  const std::string& GetSplash() const { return m_splash.absolute; }
  const std::string& GetPartSplash() const { return m_splash.stored; }
  void SetPersonalProfileBackground(const std::string& path);
  const std::string& GetPersonalProfileBackground() const { return m_profileBackground.absolute; }
  const std::string& GetPartPersonalBackground() const { return m_profileBackground.stored; }
  void SetAbout(const std::string& path);
  const std::string& GetAbout() const { return m_about.absolute; }
  const std::string& GetPartAbout() const { return m_about.stored; }

  int IsTileBackground() const { return m_tile; }
  void SetTileBackground(int tile) { m_tile = tile; }
  int GetSplashDisplayTime() const { return m_splashTime; }
  void SetSplashDisplayTime(int seconds) { m_splashTime = seconds; }
  const std::string& GetHeader() const { return m_header; }
  void SetHeader(const std::string& header) { m_header = header; }
  const std::string& GetPrintHeader() const { return m_printHeader; }
  void SetPrintHeader(const std::string& header) { m_printHeader = header; }
  int IsPersonalProfile() const { return m_profileOn; }
  void SetPersonalProfile(int on) { m_profileOn = on; }
  // Red in the low byte, then green, then blue.
  std::uint32_t GetPersonalProfileLabelFontColor() const { return m_profileColor; }
  void SetPerosnalProfileLabelFontColor(std::uint32_t rgb) { m_profileColor = rgb; }
  void SetPersonalProfileLabelFontColor(std::uint32_t rgb) { m_profileColor = rgb; }
  // The name under which the project's settings are kept: the text up to its
  // first "\" (a settings-store key separator).
  const std::string& GetRegistryString() const { return m_registry; }
  void SetRegistryString(const std::string& text);
  // The "Layout" text as read; nothing here interprets it.
  const std::string& GetLimitation() const { return m_limitation; }

  // path joined to the configuration folder (ConnectPaths).
  std::string MakeAbsolutePath(const std::string& path) const;
  // path relative to the configuration folder (MakeRelativePath).
  std::string MakeRelativePath(const std::string& path) const;

 private:
  struct PathPair {
    std::string stored;
    std::string absolute;
  };
  void Apply(PathPair& pair, const std::string& path) const;

  PathPair m_background;
  int m_tile = 0;
  PathPair m_splash;
  int m_splashTime = 1;
  std::string m_header;
  std::string m_printHeader;
  int m_profileOn = 0;
  PathPair m_profileBackground;
  std::uint32_t m_profileColor = 0;
  PathPair m_about;
  std::string m_registry;
  std::string m_cfgFolder;
  std::string m_limitation;
};
