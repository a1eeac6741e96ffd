/*
 * Keeps the list of card networks and finds an entry by number or by PayGo Web name. Nothing is
 * read at construction: the first lookup calls Load, which takes the text from the file if it
 * exists and from the compiled-in table otherwise, and passes it to Parse. SetFileName only marks
 * the list as unloaded, so the next lookup reads again. The lookups return pointers into the list,
 * which stop being valid once it is reloaded or extended.
 */
#include "payment/krv_tef_paygo_redes.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/data_folder.h"
#include "payment/krv_tef_comum.h"

namespace kv::payment {

// Row order matters, because both lookups return the first match: code 112 gives PIX ITAU although
// PIX SICOOB has the same number, and the name GETNET gives code 17, not 64. The heading line
// starts with "#" so that Parse skips it. A row with an empty third field cannot be found by its
// name, only by its code.
const char* TextoRedesPayGo() {
  return
    "#Cod_PayGo|NomePayGo_IP|NomePayGo_Web|Cod_SATCFe|CNPJ\r\n"
    "000|VISANET||012|01.027.058/0001-91\r\n"
    "001|REDECARD||025|01.425.787/0001-04\r\n"
    "004|BANRISUL||999|92.702.067/0001-96\r\n"
    "006|CSHOP|CSHOP|999|62.895.230/0001-13\r\n"
    "008|TRIBANCO||034|\r\n"
    "009|POLICARD||023|\r\n"
    "011|FANCARD||999|\r\n"
    "012|BANCRED||999|\r\n"
    "013|BCARD||999|03.847.413/0001-02\r\n"
    "014|ACCORD||999|\r\n"
    "015|COOPERCR||999|\r\n"
    "016|ORGCARD||999|\r\n"
    "017|GETNET|GETNET|999|10.440.482/0001-54\r\n"
    "018|REPOM||999|\r\n"
    "019|VLCARD||033|\r\n"
    "020|MUXX|MUXX|999|06.167.186/0001-54\r\n"
    "021|TKTCAR|TKTCAR|032|47.866.934/0001-74\r\n"
    "022|PREMMIA||999|\r\n"
    "023|NEUS||999|\r\n"
    "025|ALGORIX||999|\r\n"
    "026|SENFF||999|11.970.623/0001-03\r\n"
    "027|VERYCARD||999|\r\n"
    "043|FILLIP|FILLIP|999|\r\n"
    "044|VISANET|CIELO|012|01.027.058/0001-91\r\n"
    "045|ELAVON|ELAVON|999|12.592.831/0001-89\r\n"
    "046|LIBCARD|LIBERCARD|999|09.370.323/0001-41\r\n"
    "047|RV|RV|999|05.022.353/0001-06\r\n"
    "048|FSTDATA|BIN|999|04.962.772/0001-65\r\n"
    "049|FDCORBAN|FDCORBAN|999|04.962.772/0001-65\r\n"
    "050|CONDUCT|CONDUCTOR|999|03.645.772/0001-79\r\n"
    "052|REDECARD|REDE|025|01.425.787/0001-04\r\n"
    "053|CREDSYST|CREDSYSTEM|999|04.670.195/0001-38\r\n"
    "054|ICARDS|INFOCARDS|999|01.583.361/0001-70\r\n"
    "056|NDDCARGO|NDDCARGO|999|06.255.692/0001-03\r\n"
    "057|BANRISUL|VERO|999|92.702.067/0001-96\r\n"
    "058|GLOBAL|GLOBAL|999|17.887.874/0001-05\r\n"
    "059|GAX|GAX|999|28.653.025/0001-03\r\n"
    "060|STONE|STONE|999|16.501.555/0001-57\r\n"
    "061|DMCARD|DMCARD|999|16.581.207/0001-37\r\n"
    "062|CTF|CTF|999|72.840.002/0001-08\r\n"
    "063|TKTLOG|TICKETLOG|999|03.506.307/0001-57\r\n"
    "064|GETNET|GETNET|999|10.440.482/0001-54\r\n"
    "065|VCMAIS|VCMAIS|999|\r\n"
    "066|SAFRA|SAFRAPAY|005|58.160.789/0001-28\r\n"
    "067|PAGSEG|PAGSEG|999|08.561.701/0001-01\r\n"
    "068|BEBLUE|BEBLUE|999|20.551.972/0001-81\r\n"
    "069|MERCPAG|MERCPAG|999|10.573.521/0001-91\r\n"
    "070|FEPAS|FEPAS|999|\r\n"
    "071|ACCENTIV||999|\r\n"
    "072|ASPEB||999|\r\n"
    "073|FLEETCOF||999|\r\n"
    "074|VALLEEXP||999|\r\n"
    "075|GOLDICAR||999|\r\n"
    "076|FLEETCOR||999|\r\n"
    "077|GREENCAR||999|\r\n"
    "078|FLEETCAR||999|\r\n"
    "079|DAYCARD||999|\r\n"
    "080|GREENCF||999|\r\n"
    "081|VERDECAR||999|\r\n"
    "082|HUBPREPA||999|\r\n"
    "083|GOODCARD|GOODCARD|999|10.956.143/0001-25\r\n"
    "084|JGV|JGV|999|\r\n"
    "085|RVCARDS||999|\r\n"
    "086|REDEUSE||999|\r\n"
    "087|SOFTLAB||999|\r\n"
    "088|NUCASH||999|\r\n"
    "089|VELOE|VELOE|999|04.740.876/0001-25\r\n"
    "090|IZPAY|IZPAY|999|24.734.420/0001-60 \r\n"
    "091|BANCOPAN||999|\r\n"
    "092|REDETREL||999|\r\n"
    "093|WIZEO||999|\r\n"
    "094|VALOREM||999|\r\n"
    "095|ALELO|ALELO|999|04.740.876/0001-25\r\n"
    "096|VEE|VEE|999|26.401.688/0001-05\r\n"
    "097|PASSEPAY|PASSEPAY|999|\r\n"
    "098|ITAU|ITI|999|60.701.190/0001-04\r\n"
    "099|TICKET|TICKET|999|47.866.934/0001-74\r\n"
    "100|DEMO|DEMO|999|06.167.186/0001-54\r\n"
    "101|C6BANK|C6BANK|999|31.872.495/0001-72\r\n"
    "102|AME|AME|999|32.778.350/0001-70\r\n"
    "103|PAGBANK|PAGBANK|999|08.561.701/0001-01\r\n"
    "104|RAPPI|RAPPI|999|26.900.161/0001-25\r\n"
    "105|SENFF|SENFF|999|11.970.623/0001-03\r\n"
    "106|BCARD|BANESECARD|999|03.847.413/0001-02\r\n"
    "107|ALELO|ALELO|999|04.740.876/0001-25\r\n"
    "108|C6PIX|C6PIX|999|31.872.495/0001-72\r\n"
    "109|PAGSEGURO|PAGSEGURO|999|08.561.701/0062-23\r\n"
    "110|PIX C6 BANK|PIX C6 BANK|999|31.872.495/0001-72\r\n"
    "111|PIX CIELO|PIX CIELO|999|01.027.058/0001-91\r\n"
    "112|PIX ITAU|PIX ITAU|999|60.701.190/0001-04\r\n"
    "113|SIPAG|SIPAG|999|02.038.232/0001-64\r\n"
    "113|MERCADO PAGO||10.573.521/0001-91\r\n"
    "114|CARDSE|CARDSE|999|04.962.772/0001-65\r\n"
    "115|C6PAY|C6PAY|999|31.872.495/0001-72\r\n"
    "116|CIELO CONECTA|CIELO CONECTA|999|01.027.058/0001-91\r\n"
    "116|CREDISHOP|CREDISHOP|999|62.895.230/0005-47\r\n"
    "112|PIX SICOOB|PIX SICOOB|999|02.038.232/0001-64\r\n";
}

namespace {

// Only a regular file counts; a directory of that name is treated as missing.
bool ArquivoExiste(const std::string& f) {
  struct stat st {};
  return ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Splits at "|"; a field quoted with double quotes keeps its "|".
std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> r;
  std::string atual;
  bool aspas = false;
  for (char c : linha) {
    // Quotes switch the mode and are themselves dropped, so "A|B" in quotes followed by |C gives
    // the fields A|B and C.
    if (c == '"') {
      aspas = !aspas;
    } else if (c == '|' && !aspas) {
      r.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  // The last field is added even when empty. That is why "008|TRIBANCO||034|" has five fields, the
  // fifth being an empty CNPJ.
  r.push_back(atual);
  return r;
}

// Accepts digits only, with blanks around them; a sign or an empty text gives false and leaves v
// untouched. Leading zeros are plain decimal, so "025" is 25.
bool Inteiro(const std::string& s, int& v) {
  std::string t = Trim(s);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoi(t);
  return true;
}

}  // namespace

const char* RecursoRedesPayGo(const std::string& nome) { return nome == "RedesPayGo" ? TextoRedesPayGo() : nullptr; }

// Does not check that the file exists, unlike SetFileName; a missing one simply leads Load to the
// compiled-in table.
TKrvTEFPayGoTabelaRedes::TKrvTEFPayGoTabelaRedes(std::string fileName, std::string resourceName)
    : fileName_(fileName.empty() ? core::DataFolder() + "/RedesPayGo.txt" : std::move(fileName)),
      resourceName_(resourceName.empty() ? "RedesPayGo" : std::move(resourceName)) {}

// Add entries after the table has been loaded: Load empties the list, and adding does not mark it
// as loaded. Growing the vector may move its elements, which invalidates pointers obtained from
// earlier lookups.
void TKrvTEFPayGoTabelaRedes::Add(const TKrvTEFPayGoRede& rede) { redes_.push_back(rede); }

// The check precedes any change, so after an exception the old name and list still stand. An empty
// name is accepted and makes Load use the compiled-in table. Setting the current name again does
// not force a reload.
void TKrvTEFPayGoTabelaRedes::SetFileName(const std::string& v) {
  if (v == fileName_) return;
  if (!v.empty() && !ArquivoExiste(v)) throw EKrvTEFErro("Arquivo: " + v + " não encontrado");
  fileName_ = v;
  carregada_ = false;
}

// Appends to the list without emptying it; Load does the clearing beforehand.
void TKrvTEFPayGoTabelaRedes::Parse(const std::string& texto) {
  std::istringstream in(texto);
  std::string l;
  while (std::getline(in, l)) {
    // std::getline cuts at LF only, so the CR of a CRLF ending is still there and would otherwise
    // end up in the last field.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    auto f = Campos(l);
    if (f.size() < 4) continue;
    TKrvTEFPayGoRede r;
    if (!Inteiro(f[0], r.Codigo)) continue;
    r.NomeTrad = Trim(f[1]);
    r.NomePGWeb = Trim(f[2]);
    // A failed conversion leaves the field at its initial 0, so 999 has to be set explicitly.
    if (!Inteiro(f[3], r.CodSATCFe)) r.CodSATCFe = 999;
    r.CNPJ = f.size() > 4 ? f[4] : std::string();
    redes_.push_back(r);
  }
}

// Takes no lock itself, because the lookups call it while holding mutex_, and locking a std::mutex
// twice in one thread is not allowed.
void TKrvTEFPayGoTabelaRedes::Load() {
  redes_.clear();
  if (!fileName_.empty() && ArquivoExiste(fileName_)) {
    // Binary mode delivers the bytes unchanged, so line endings reach Parse as they are in the
    // file.
    std::ifstream in(fileName_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Parse(ss.str());
  } else {
    const char* texto = RecursoRedesPayGo(resourceName_);
    if (!texto) throw EKrvTEFErro("Recurso não encontrado: " + resourceName_);
    Parse(texto);
  }
  // Set last, so an exception above leaves the table unloaded and the next lookup tries again.
  carregada_ = true;
}

// Ignores ASCII case and outer blanks in the name sought, so " rede " finds the entry REDE with
// code 52. An empty name matches the first entry without a PayGo Web name, so callers should
// exclude it beforehand.
const TKrvTEFPayGoRede* TKrvTEFPayGoTabelaRedes::FindPGWeb(const std::string& nome) {
  std::lock_guard<std::mutex> trava(mutex_);
  if (!carregada_) Load();
  const std::string alvo = UpperAscii(Trim(nome));
  // The lengths are compared first because std::equal takes its length from alvo alone and could
  // run past a shorter name. The cast to unsigned char is needed since std::toupper is undefined
  // for negative values other than EOF.
  for (const auto& r : redes_)
    if (r.NomePGWeb.size() == alvo.size() &&
        std::equal(alvo.begin(), alvo.end(), r.NomePGWeb.begin(),
                   [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
      return &r;
  return nullptr;
}

const TKrvTEFPayGoRede* TKrvTEFPayGoTabelaRedes::Find(int codigo) {
  std::lock_guard<std::mutex> trava(mutex_);
  if (!carregada_) Load();
  for (const auto& r : redes_)
    if (r.Codigo == codigo) return &r;
  return nullptr;
}

// The local static is built on the first call, so the data folder is asked for then and not at
// program start.
TKrvTEFPayGoTabelaRedes& TabelaRedesPayGo() {
  static TKrvTEFPayGoTabelaRedes tabela;
  return tabela;
}

}  // namespace kv::payment
