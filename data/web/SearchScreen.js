// The page functions of an exported search form: the dictionary and the
// proximity assistant of a field, each in a small window of its own
// (Dictionary.html and Proximity.html beside the page). What the user picks
// there goes into the field named by dictActiveField or proxActiveField,
// which the links beside each field set before they call.
var orvexCGIRoot = "CGIBIN_ROOT_PLACEHOLDER";
var dictActiveField = null;
var proxActiveField = null;

// The project of the page's form.
function orvexProject() {
  var form = document.forms["Orvex"] || document.forms[0];
  return form && form.elements["dbid"] ? form.elements["dbid"].value : "";
}

// The gateway, which answers the dictionary pages as plain lines.
function orvexGateway() {
  return orvexCGIRoot + "/Gallun.exe";
}

// Adds a text to a field, after a blank when the field holds something.
function orvexAppend(field, text) {
  if (!field) return;
  field.value = field.value.replace(/\s+$/, "");
  field.value += (field.value ? " " : "") + text;
  field.focus();
}

function Dictionary(fieldNo) {
  window.open("Dictionary.html?dbid=" + encodeURIComponent(orvexProject()) + "&fieldNo=" + fieldNo,
              "OrvexDictionary", "width=420,height=560,scrollbars=yes,resizable=yes");
}

function ProximityEditor() {
  window.open("Proximity.html", "OrvexProximity", "width=520,height=260,resizable=yes");
}
