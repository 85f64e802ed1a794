/*
 * Gives the names declared in CVornRegistry their text, each a std::string built during static
 * initialisation. A nested key carries its whole chain of components, so it can go straight to
 * VornKeyPath. No constant is built from another, which makes the order of definitions irrelevant
 * but means that a parent's text is repeated in its subkeys. Settings are found by these strings,
 * so changing one cuts programs off from data stored under the old name.
 */
#include "support/util/registry.h"

// The trailing backslash is required: VornKeyPath and GetDBRoot append the next component
// directly, and without it "Languages" would end up as SOFTWARE\VORNLanguages.
const std::string CVornRegistry::KEY_VORN_BASE = "SOFTWARE\\VORN\\";

const std::string CVornRegistry::ORVEX_SERVER = "Orvex Server";
// Repeats the text of ORVEX_SERVER, as the users key below does; all three must change together to
// stay one branch.
const std::string CVornRegistry::ORVEX_SERVER_DB = "Orvex Server\\Databases";
const std::string CVornRegistry::ORVEX_SERVER_USERS = "Orvex Server\\Users";
// The list functions append a number counted from 1 with no separator, giving Name1, Name2 and so
// on.
const std::string CVornRegistry::DATABASE_NAME_PREFIX = "Name";
const std::string CVornRegistry::DBROOT = "DBRoot";
const std::string CVornRegistry::TMPROOT = "TmpRoot";
const std::string CVornRegistry::HTMLROOT = "HTMLRoot";
const std::string CVornRegistry::CGIROOT = "CGIRoot";
const std::string CVornRegistry::HTMLDIR = "HTMLDir";
const std::string CVornRegistry::APPDATA_DIR = "Data";
const std::string CVornRegistry::WEBTHEMES_DIR = "WebThemes";
const std::string CVornRegistry::DEFLANG = "DefLang";
const std::string CVornRegistry::DEFRTL = "DefRTL";
const std::string CVornRegistry::DEFDUMP = "DefDump";
const std::string CVornRegistry::ADMIN_PORT = "AdminPort";
const std::string CVornRegistry::QUERY_PORT = "QueryPort";
const std::string CVornRegistry::MAX_THREADS = "MaxThreads";
const std::string CVornRegistry::MAX_SPIDER_THREADS = "MaxSpiderThreads";
const std::string CVornRegistry::MAX_INDEXING_THREADS = "MaxIndexingThreads";
const std::string CVornRegistry::MAX_WILD_EXPANSIONS = "MaxExpansions";
const std::string CVornRegistry::MAX_WAIT = "MaxWait";
const std::string CVornRegistry::HTTP_TIMEOUT = "HttpTimeout";
const std::string CVornRegistry::SERVICE = "Service";
const std::string CVornRegistry::QUENDAL = "Quendal";
const std::string CVornRegistry::KEEP_SPIDERED_FILES = "KeepSpideredFiles";

const std::string CVornRegistry::TRACE_KEY = "Orvex Info\\Trace";
const std::string CVornRegistry::TRACE_MODULE = "Module";
const std::string CVornRegistry::TRACE_LEVEL = "Level";
const std::string CVornRegistry::TRACE_FILE_PATH = "TraceFilePath";
const std::string CVornRegistry::LOG_KEY = "Orvex Info\\Log";
// Same text as TRACE_LEVEL; only the key, LOG_KEY or TRACE_KEY, tells the two values apart.
const std::string CVornRegistry::LOG_LEVEL = "Level";
const std::string CVornRegistry::DEFSPYLEVEL = "Level";
const std::string CVornRegistry::LOG_FILE_PATH = "LogFilePath";
const std::string CVornRegistry::LOG_MAX_FILE_SIZE = "MaxFileSize";
const std::string CVornRegistry::LOG_KEEP_FILES = "KeepFiles";
const std::string CVornRegistry::LOG_SUMMARY_SECONDS = "SummarySeconds";
const std::string CVornRegistry::STATISTIC_KEY = "Orvex Info\\Statistic";

const std::string CVornRegistry::TALKING_HEADS = "Divezov Uzoro";
// Shared by GetTalkingHeadPath and GetLanguagePath, so a change here affects both lookups.
const std::string CVornRegistry::PATH = "Path";
const std::string CVornRegistry::FILTERS = "Filters";
const std::string CVornRegistry::LANGUAGES = "Languages";

const std::string CVornRegistry::BRENNICK_KEY = "Brennick";
// Must stay equal to BRENNICK_KEY, since both stand for one key.
const std::string CVornRegistry::ADMIN_CLIENT_KEY = "Brennick";
const std::string CVornRegistry::SERVERS = "Brennick\\Servers";
const std::string CVornRegistry::TAGS = "Brennick\\Tags";
const std::string CVornRegistry::LAST_LOG = "Brennick\\Last Log";
const std::string CVornRegistry::REFRESH_RATE = "Brennick\\Refresh Rate";
const std::string CVornRegistry::TIMEOUT = "Brennick\\TimeOut";

const std::string CVornRegistry::VIEW_MODES = "Pelmora 2000\\Results View\\View Modes";
const std::string CVornRegistry::KEY_PLOVETTA = "Plovetta";
const std::string CVornRegistry::KEY_PLOVETTA_UI = "PlovettaUI";
const std::string CVornRegistry::KEY_INDEXING = "Indexing";
const std::string CVornRegistry::INDEXING_PATH = "Path";
const std::string CVornRegistry::CONFIG_FILES = "Config Files";
const std::string CVornRegistry::CONFIG_PREFIX = "CFG";
// Begins with the text of CONFIG_PREFIX, so a search for names by that prefix would match this one
// too.
const std::string CVornRegistry::CONFIG_IS_INDEXING = "CFG is indexing";
const std::string CVornRegistry::SCHED_UI_ADDR = "Scheduler UI";
const std::string CVornRegistry::TIME_UNITS = "Time Units";
const std::string CVornRegistry::LAPSE = "Lapse";
const std::string CVornRegistry::NOTIFY = "Notify";
