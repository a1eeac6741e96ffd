/*
 * Builds the XML document of one NFC-e from its database rows. GerarXmlNfce runs the steps in a
 * fixed order over one Estado, and the later steps lean on what the earlier ones left: the header
 * row, the single-phase fuel sums, the note's total, the sum paid. They fill a TNFe held in the
 * component's list, and the last step signs or generates it, writes the XML and stores the new
 * key. Lookups go through Consulta, which keeps one prepared Query per SQL text, so opening the
 * same text again replaces its former rows.
 */
#include "fiscal/nfce/nfce_documento.h"

#include <QString>
#include <cctype>
#include <strings.h>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>
#include <sstream>

#include "core/arredondamento.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formas_pagamento.h"
#include "core/formatacao.h"
#include "core/resource_device.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/model/KrvDFeUtil.h"

namespace kv::nfce {

using namespace kv::fiscal;
using kv::core::ArredondarABNT;
using kv::core::ExtrairDigitos;
using kv::db::Query;
using kv::db::Value;

// ------------------------------------------------------------------------------ code tables

TpcnBandeiraCartao StrToBandeiraCartaoXml(const std::string& ABandeiraCartao) {
  struct Prefixo {
    const char* texto;
    TpcnBandeiraCartao bandeira;
  };
  // Tested in this order: "HIPERCARD" before "HIPER", "MAESTRO" beside "MASTERCARD".
  static const Prefixo tabela[] = {
      {"VISA", bcVisa},         {"MASTERCARD", bcMasterCard},   {"MAESTRO", bcMasterCard},
      {"AMERICANEXPRESS", bcAmericanExpress}, {"SOROCRED", bcSorocred}, {"DINERS", bcDinersClub},
      {"ELO", bcElo},           {"HIPERCARD", bcHipercard},     {"AURA", bcAura},
      {"CABAL", bcCabal},       {"ALELO", bcAlelo},             {"BANES", bcBanesCard},
      {"CALCARD", bcCalCard},   {"CREDZ", bcCredz},             {"DISCOVER", bcDiscover},
      {"GOODCARD", bcGoodCard}, {"GREENCARD", bcGreenCard},     {"HIPER", bcHiper},
      {"JCB", bcJcB},           {"MAIS", bcMais},               {"MAXVAN", bcMaxVan},
      {"POLICAR", bcPolicard},  {"REDECOMPRAS", bcRedeCompras}, {"SODEXO", bcSodexo},
      {"VALECARD", bcValeCard}, {"VEROCHEQUE", bcVerocheque},   {"VR", bcVR},
      {"TICKET", bcTicket},
  };
  // A match at position 0 makes this a starts-with test, sensitive to case and to leading blanks:
  // "VISA ELECTRON" gives bcVisa, "visa" does not. The first hit wins, so a text that begins
  // another one, as HIPER begins HIPERCARD, has to stand after it.
  for (const auto& p : tabela)
    if (ABandeiraCartao.rfind(p.texto, 0) == 0) return p.bandeira;
  // Also the answer for an empty text, since no prefix in the table is empty.
  return bcOutros;
}

// Translates the program's payment classification into the layout's payment code and the flags
// that Pagamentos works with. Pagamentos tests existe to tell a listed code from an unlisted one.
// Code 3, for instance, gives fpCartaoCredito in the card group with parcelado set.
TPagamentoClassificacao PagamentoDaClassificacao(int classificacao) {
  using G = TPagamentoClassificacao;
  // Here prazo means deferred whatever the number of instalments, while parcelado means deferred
  // when the payment row has more than one. Pagamentos combines the two into indPag.
  auto linha = [](TpcnFormaPagamento t, G::Grupo g = G::gNenhum, bool prazo = false, bool parcelado = false,
                  const char* xPag = "") {
    TPagamentoClassificacao p;
    p.existe = true;
    p.tPag = t;
    p.grupo = g;
    p.prazo = prazo;
    p.parcelado = parcelado;
    p.xPag = xPag;
    return p;
  };
  switch (classificacao) {
    case 1: return linha(fpDinheiro);
    case 2: return linha(fpCheque);
    case 3:
    // Written like 3, but Pagamentos leaves 77 as a card payment without integration, whatever the
    // row's flag says.
    case 77: return linha(fpCartaoCredito, G::gCartao, false, true);
    case 4: return linha(fpCartaoDebito, G::gCartao, false, true);
    case 10: return linha(fpValeAlimentacao, G::gCartao, false, true);
    case 5:
    case 66: return linha(fpCreditoLoja, G::gNenhum, true);
    case 7:
    // Shares the group of 7, yet Pagamentos looks for the Pix movement of a 17 even when the row
    // is not flagged as integrated.
    case 17: return linha(fpPagamentoInstantaneo, G::gPix);
    case 15: return linha(fpBoletoBancario, G::gNenhum, true);
    case 16: return linha(fpDepositoBancario);
    case 18: return linha(fpTransfBancario);
    case 19: return linha(fpProgramaFidelidade);
    // The code fpOutro says nothing of the form used, so these two rows bring the describing text
    // for xPag.
    case 88: return linha(fpOutro, G::gNenhum, false, false, "Vale-crédito interno");
    case 99: return linha(fpOutro, G::gNenhum, false, false, "Outros");
    // An unlisted code comes back without existe set; Pagamentos then turns it into a row of 99.
    default: return {};
  }
}

// ------------------------------------------------------------------------------ helpers

namespace {

// The first n characters (not bytes) of a UTF-8 text.
std::string Primeiros(const std::string& s, int n) {
  // Measured in QString units, so an accented letter counts once: "Pão" has length 3 though it
  // takes 4 bytes in UTF-8, and a cut cannot fall between those bytes. A text that already fits is
  // returned as it came.
  const QString q = QString::fromStdString(s);
  return q.size() <= n ? s : q.left(n).toStdString();
}

// Trims both ends; the steps use it to treat a column of nothing but blanks as empty.
std::string Aparar(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// An integer, raising when the text is not one (the blocks end at such a conversion).
// A whole number with optional sign and surrounding blanks; false for anything else.
bool LerInteiro(const std::string& texto, long long& v) {
  // a and b close in on the text between the blanks. The casts matter because isspace is undefined
  // for a negative char, which the bytes of accented letters can be.
  size_t a = 0, b = texto.size();
  while (a < b && std::isspace(static_cast<unsigned char>(texto[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(texto[b - 1]))) --b;
  // from_chars does not accept a plus sign, so it is stepped over here; a minus is left for it to
  // read.
  if (a < b && texto[a] == '+') ++a;
  // Empty text, blanks alone or a lone plus leave nothing to read.
  if (a == b) return false;
  const auto r = std::from_chars(texto.data() + a, texto.data() + b, v);
  // Both tests are needed. The error code catches text without digits and values too large for
  // long long; the end pointer catches a tail, as in "12a" or "12,5", where 12 has already been
  // put into v. After a false result v is therefore not to be used.
  return r.ec == std::errc() && r.ptr == texto.data() + b;
}

// An integer, raising when the text is not one (the blocks end at such a conversion).
long long Inteiro(const std::string& texto, const char* campo) {
  // For values the document cannot do without. The message carries the text and the field, and
  // GerarXmlNfce passes it on inside an ENfceDocumento.
  long long v = 0;
  if (!LerInteiro(texto, v)) throw std::runtime_error("'" + texto + "' não é um número inteiro válido (" + campo + ")");
  return v;
}

// The default stands for unreadable text as well as for empty text: "1.5" with a default of 0
// gives 0. Use Inteiro where bad data has to end the build.
long long InteiroDef(const std::string& texto, long long def) {
  long long v = 0;
  return LerInteiro(texto, v) ? v : def;
}

// Checks length, digits and check digit of a GTIN-13. The first twelve digits weigh 1 and 3 in
// turn, and the last one must bring the sum to a multiple of ten. For 1234567890128 the sum is 26
// + 3 x 22 = 92, which needs an 8, the last digit.
bool EAN13Valido(const std::string& codigo) {
  if (codigo.size() != 13) return false;
  int soma = 0;
  for (int i = 0; i < 13; ++i) {
    // Tested for all thirteen characters, the last included, so that the subtraction in the return
    // works on a real digit.
    if (codigo[i] < '0' || codigo[i] > '9') return false;
    if (i < 12) soma += (codigo[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // The outer remainder turns 10 into 0 when the sum already ends in zero.
  return (10 - soma % 10) % 10 == codigo[12] - '0';
}

// Zeros in front up to three characters, a longer text cut to three.
std::string TresDigitos(const std::string& s) {
  // Codes stored without their leading zeros are brought to the three-character form in which the
  // CST lookups expect them: "0" becomes "000".
  std::string t = s;
  while (t.size() < 3) t = "0" + t;
  return t.substr(0, 3);
}

// Trailing blanks and control characters off.
std::string AparaFinal(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  // The comparison above is made on unsigned bytes, so the bytes of an accented last letter, which
  // are above 127, are not taken for control characters.
  return s;
}

// Fifteen significant digits hide the binary tail of a double, and the stream drops trailing
// zeros, so a quantity of 2 reads "2" and 1.5 reads "1,5".
std::string NumeroComoTexto(double v) {
  std::ostringstream o;
  o.precision(15);
  o << v;
  std::string s = o.str();
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace

// The lookups of the documents built by one builder: each statement is prepared once and reopened
// with new values.
class TDocumentoNfce::Consulta {
 public:
  // Keeps a reference, so the data module has to outlive the builder that owns this object.
  explicit Consulta(kv::core::TDM& dm) : dm_(dm) {}
  // Returns the Query kept under the SQL text, opened with the new values. A second call with the
  // same text refills that very object, so a reference from the first call then shows the new
  // rows. Different texts have different objects, which lets Itens hold its item cursor while it
  // opens other statements.
  Query& Abrir(const std::string& sql, std::initializer_list<std::pair<const char*, Value>> params) {
    auto& q = preparadas_[sql];
    // operator[] leaves an empty pointer at the first use of a text; later calls find the Query
    // and skip the setup.
    if (!q) {
      q = std::make_unique<Query>(dm_.conexaoLeitura);
      q->SetSQL(sql);
    }
    // A kept Query may still be open on its former rows, so it is closed before the new values go
    // in.
    q->Close();
    for (const auto& [nome, valor] : params) q->ParamByName(nome).SetValue(valor);
    q->Open();
    return *q;
  }

 private:
  kv::core::TDM& dm_;
  // Held by pointer, so the address of a Query stays the same while the map grows; Estado and the
  // steps keep such addresses.
  std::map<std::string, std::unique_ptr<Query>> preparadas_;
};

namespace {

// A column of a wide row by name, its position remembered per query (a "select *" of the NFC-e
// tables has some 150 columns, read a hundred times per item). A position is remembered by the
// address of the name (a literal, or a name made at run time kept by NomeColuna), so no text is made
// per lookup; the name found there is checked before it is used.
kv::db::Field& Coluna(Query& q, const char* c) {
  // Being thread-local, the cache needs no lock. It is keyed first by the query's address, then by
  // the name's.
  thread_local std::unordered_map<const Query*, std::unordered_map<const char*, int>> posicoes;
  if (posicoes.size() > 64 && !posicoes.count(&q)) posicoes.clear();  // queries of builders long gone
  auto& mapa = posicoes[&q];
  const auto it = mapa.find(c);
  if (it != mapa.end() && it->second < q.FieldCount()) {
    kv::db::Field& f = q.Fields(it->second);
    // An address can come to belong to another query, so a remembered position counts only when it
    // lies within the present row and the column there still bears the name, letter case aside.
    // Otherwise the lookup by name below runs and renews the entry.
    if (strcasecmp(f.Name().c_str(), c) == 0) return f;
  }
  kv::db::Field& f = q.FieldByName(c);
  // FieldByName gives the field but not where it stands, so the position is found by comparing
  // addresses.
  for (int i = 0; i < q.FieldCount(); ++i)
    if (&q.Fields(i) == &f) mapa[c] = i;
  return f;
}

// A column name made at run time, kept once so that its text has a lasting address for Coluna.
const char* NomeColuna(std::string nome) {
  thread_local std::unordered_set<std::string> nomes;
  // The nodes of an unordered_set do not move when it grows, so the pointer lasts as long as the
  // thread. The same name asked for twice gives the same pointer, without which Coluna would never
  // hit its cache for such names.
  return nomes.insert(std::move(nome)).first->c_str();
}

std::string S(Query& q, const char* c) { return Coluna(q, c).AsString(); }
// A null number counts as 0, so the tests against zero in the steps treat an unset column and a
// stored zero alike.
double F(Query& q, const char* c) {
  kv::db::Field& f = Coluna(q, c);
  return f.IsNull() ? 0.0 : f.AsFloat();
}
bool Vazio(Query& q, const char* c) { return Aparar(S(q, c)).empty(); }

}  // namespace

// ------------------------------------------------------------------------------ the build

struct TDocumentoNfce::Estado {
  // One Estado serves one call of GerarXmlNfce, while the Consulta it refers to lives on with the
  // builder. The row pointers below point into that Consulta and hold through the build, because
  // no later step opens the same two statements again.
  explicit Estado(Consulta& c) : consulta(c) {}
  long long id = 0;
  Consulta& consulta;
  Query* nfce = nullptr;   // the NFC-e row, read by every block
  Query* venda = nullptr;  // the originating sale row, when found
  // This flag is what to test, not the pointer: venda is also set when the sale was looked up and
  // no row came back.
  bool vendaEncontrada = false;
  TNFe* n = nullptr;
  // Single-phase fuel ICMS: own charge, retained earlier, retained.
  double vMono = 0, qMono = 0, vMonoRet = 0, qMonoRet = 0, vMonoReten = 0, qMonoReten = 0;
  // Adds up what was received, including forms without a code of their own; Fechamento takes the
  // change from it.
  double somaPagamentos = 0;
  struct Adicional {
    std::string grupo, nome;
    double quantidade;
  };
  // Filled before the items are walked; each list keeps the order of the query, by group and then
  // by add-on.
  std::map<long long, std::vector<Adicional>> adicionais;  // by nfi_idpk
};

TDocumentoNfce::TDocumentoNfce(kv::core::TDM& dm, TKrvNFe& componente, kv::core::TDadosEmpresa empresa,
                               TConfigDocumentoNfce config)
    : dm_(dm), nfe_(componente), empresa_(std::move(empresa)), config_(std::move(config)),
      consulta_(std::make_unique<Consulta>(dm)) {
  // Draws from 0 to 99999999, the eight digits that cNF has in the access key. The generator is
  // seeded once per thread, and Identificacao throws out the values it cannot use.
  GerarCNF = [] {
    static thread_local std::mt19937 gerador{std::random_device{}()};
    return static_cast<int>(std::uniform_int_distribution<int>(0, 99999999)(gerador));
  };
}

// Defined here and not in the header because destroying the owned Consulta needs its full type,
// which exists only in this source; the move constructor follows for the same reason.
TDocumentoNfce::~TDocumentoNfce() = default;
TDocumentoNfce::TDocumentoNfce(TDocumentoNfce&&) noexcept = default;

// Runs the whole build and returns the digits of the new access key. Each call starts with a fresh
// Estado but reuses the prepared statements. The nfce row is updated at the very end, in
// Fechamento, so a step that fails earlier leaves its stored key as it was.
std::string TDocumentoNfce::GerarXmlNfce(const std::string& ANfceIdpk) {
  Estado e(*consulta_);
  // A failed block is logged and ends the build, raised to the caller: going on would send a note
  // with the block half-done, which the authority can authorise without what was left out (an
  // item's add-ons, a payment's card data) while the operator is told it was issued.
  auto etapa = [&](const char* tag, const std::function<void()>& f) {
    try {
      f();
    } catch (const ENfceDocumento&) {
      // An ENfceDocumento already carries its tag, so it passes through without being logged or
      // wrapped here.
      throw;
    } catch (const std::exception& ex) {
      dm_.RegistrarExcecao(ex, tag, "DmFiscal");
      throw ENfceDocumento(tag, ex.what());
    }
  };
  etapa("GerarXmlNfce", [&] {
    // Read before the list is cleared, so an id that is not a number leaves the component's former
    // notes in place.
    e.id = Inteiro(ANfceIdpk, "nof_idpk");
    nfe_.NotasFiscais().Clear();
    // The list owns the note; the steps write straight into it through this pointer.
    e.n = &nfe_.NotasFiscais().Add().NFe();
  });
  // The order is binding. Itens needs the recipient's state set here, Totais the items and their
  // fuel sums, and Fechamento both the note's total and the sum of the payments.
  etapa("GerarXmlNfce/1", [&] { Identificacao(e); });
  etapa("GerarXmlNfce/2", [&] { Itens(e); });
  etapa("GerarXmlNfce", [&] { Totais(e); });
  etapa("GerarXmlNfce/3", [&] { Pagamentos(e); });
  std::string chave;
  etapa("GerarXmlNfce", [&] {
    Fechamento(e);
    // Taken after Fechamento, which generates the document; the "NFe" prefix of the ID falls away
    // and the digits remain.
    chave = ExtrairDigitos(e.n->infNFe.ID);
  });
  return chave;
}

// Reads the NFC-e and its sale, then fills identification, issuer and recipient. It has to come
// first, since Totais and Fechamento read the row it leaves in e.nfce.
void TDocumentoNfce::Identificacao(Estado& e) {
  TNFe& n = *e.n;
  Query& r = e.consulta.Abrir("select * from nfce where nof_idpk = :id", {{"id", Value(e.id)}});
  e.nfce = &r;
  // Without the row there is nothing to build, so the missing note ends the build here.
  if (r.IsEmpty()) throw std::runtime_error("NFC-e " + std::to_string(e.id) + " não encontrada");
  const std::string origem = Aparar(S(r, "nof_origem_id"));
  if (!origem.empty()) {
    long long vendaId = 0;
    // The sale is optional. An origin that is not a number, or that finds no sale, leaves
    // vendaEncontrada false and the build goes on; other ids read with Inteiro end it.
    try {
      vendaId = Inteiro(origem, "nof_origem_id");
      e.venda = &e.consulta.Abrir("select * from venda where ven_idpk = :id", {{"id", Value(vendaId)}});
      e.vendaEncontrada = !e.venda->IsEmpty();
    } catch (const std::runtime_error&) {
      e.vendaEncontrada = false;
    }
  }

  n.infNFe.Versao = 4.00;
  n.Ide.natOp = "Venda";
  n.Ide.modelo = static_cast<int>(InteiroDef(S(r, "nof_modelo"), 65));
  const std::string chave = ExtrairDigitos(S(r, "nof_chave"));
  if (!chave.empty()) n.infNFe.ID = "NFe" + chave;
  n.Ide.serie = static_cast<int>(InteiroDef(S(r, "nof_serie"), 0));
  n.Ide.nNF = static_cast<int>(InteiroDef(S(r, "nof_numero"), 0));
  // Every build draws a new code, so a rebuild gets a new key. A code equal to the number or of
  // zeros is drawn again: the authority refuses such a code.
  do n.Ide.cNF = GerarCNF();
  while (n.Ide.cNF == n.Ide.nNF || n.Ide.cNF == 0);

  // The clock is read once for all three fields, so issue and exit cannot differ by a tick.
  const TDateTime agora = NowLocal();
  n.Ide.dEmi = agora;
  n.Ide.dSaiEnt = agora;
  n.Ide.hSaiEnt = agora;
  n.Ide.tpNF = tnSaida;
  n.Ide.idDest = doInterna;
  n.Ide.tpEmis = TipoEmissao;
  n.Ide.tpImp = tiNFCe;
  // Whatever is not the test environment counts as production.
  n.Ide.tpAmb = nfe_.Configuracoes().WebServices().Ambiente == taHomologacao ? taHomologacao : taProducao;
  const int versao = kv::core::PegarVersaoAplicativo();
  // A negative version means none could be used, and a fixed text takes its place so that the
  // field is not left empty.
  n.Ide.verProc = versao >= 0 ? std::to_string(versao) : "1.0.0.0";
  // The first two digits of a municipality's IBGE code are its state: 3550308 gives cUF 35 here
  // and the whole number in cMunFG below. Either one failing to convert ends the build.
  n.Ide.cUF = static_cast<int>(Inteiro(empresa_.Ibge.substr(0, 2), "UF da empresa (IBGE)"));
  n.Ide.cMunFG = static_cast<int>(Inteiro(empresa_.Ibge, "município da empresa (IBGE)"));
  n.Ide.finNFe = fnNormal;
  const std::string cliente = Aparar(S(r, "nof_cliente_idpk"));
  // A consumer's note (model 65) is always for the final consumer: the authority refuses any other
  // value (716), so a stored recipient flag of 0 would make the note impossible to authorise.
  if (cliente.empty() || cliente == "0" || n.Ide.modelo == 65)
    n.Ide.indFinal = cfConsumidorFinal;
  else
    n.Ide.indFinal = InteiroDef(S(r, "nof_dest_consumidorfinal"), 0) == 1 ? cfConsumidorFinal : cfNao;
  // In person unless a sale was found that has freight on the note or a catalogue reception of 1
  // or 2. The choice reaches further than this field: it turns on the address fallbacks below and,
  // in Totais, the freight mode and the delivery group.
  n.Ide.indPres = pcPresencial;
  if (e.vendaEncontrada) {
    const long long catalogo = InteiroDef(S(*e.venda, "ven_catalogo_forma_recebimento"), 0);
    if (F(r, "nof_total_frete") > 0 || catalogo == 1 || catalogo == 2) {
      n.Ide.indPres = pcEntregaDomicilio;
      n.Ide.indIntermed = iiOperacaoSemIntermediador;
    }
  }

  TEmit& em = n.Emit;
  em.CNPJCPF = empresa_.Cnpj;
  em.IE = empresa_.Ie;
  em.IM = empresa_.Im;
  em.IEST.clear();
  em.xNome = Primeiros(empresa_.RazaoSocial, 60);
  em.xFant = empresa_.Fantasia;
  em.CNAE = ExtrairDigitos(empresa_.Cnae);
  // Just "1" and "2" are singled out; any other text, empty included, is written as the normal
  // regime.
  em.CRT = empresa_.Crt == "1" ? crtSimplesNacional : empresa_.Crt == "2" ? crtSimplesExcessoReceita : crtRegimeNormal;
  em.EnderEmit.xLgr = empresa_.Endereco;
  em.EnderEmit.nro = empresa_.Numero;
  em.EnderEmit.xCpl = empresa_.Complemento;
  em.EnderEmit.xBairro = empresa_.Bairro;
  em.EnderEmit.cMun = static_cast<int>(Inteiro(ExtrairDigitos(empresa_.Ibge), "município da empresa (IBGE)"));
  em.EnderEmit.xMun = empresa_.Cidade;
  em.EnderEmit.UF = empresa_.Uf;
  // The issuer's CEP must be a number or the build ends, whereas the recipient's, further down,
  // falls back to 0.
  em.EnderEmit.CEP = static_cast<int>(Inteiro(ExtrairDigitos(empresa_.Cep), "CEP da empresa"));
  // A company without a country code gets Brazil's: the layout admits only 1058 there, and a 0
  // made every NFC-e of the company fail the schema.
  em.EnderEmit.cPais = empresa_.PaisCodigo != 0 ? empresa_.PaisCodigo : 1058;
  em.EnderEmit.xPais = "Brasil";
  em.EnderEmit.fone = empresa_.Telefone;

  TDest& d = n.Dest;
  d.CNPJCPF = kv::core::LimparCpfCnpj(S(r, "nof_dest_cnpj_cpf"));
  std::string email = Aparar(S(r, "nof_dest_email"));
  // Several addresses may be stored with ";" between them; the first one goes into the document.
  if (const size_t p = email.find(';'); p != std::string::npos) email = email.substr(0, p);
  d.Email = email;
  const std::string razao = S(r, "nof_dest_razao_social"), fantasia = S(r, "nof_dest_nome_fantasia");
  d.xNome = Primeiros(razao, 60);
  // The trade name is added when it says something new. The cut to 60 characters is made again
  // after joining, so a legal name that already fills them leaves the result unchanged.
  if (!fantasia.empty() && fantasia != razao) d.xNome = Primeiros(d.xNome + " - " + fantasia, 60);
  d.ISUF = S(r, "nof_dest_isuf");
  d.idEstrangeiro.clear();
  d.indIEDest = inNaoContribuinte;
  TEnderDest& a = d.EnderDest;
  a.fone = S(r, "nof_dest_telefone");
  a.CEP = static_cast<int>(InteiroDef(ExtrairDigitos(S(r, "nof_dest_cep")), 0));
  a.xLgr = S(r, "nof_dest_logradouro");
  a.nro = S(r, "nof_dest_numero").empty() ? "0" : S(r, "nof_dest_numero");
  a.xCpl = S(r, "nof_dest_complemento");
  a.xBairro = S(r, "nof_dest_bairro");
  // A blank city leaves cMun at its initial value, which the delivery fallback below compares with
  // 0. A city code that is present but not a number ends the build.
  if (!Vazio(r, "nof_dest_cidade_ibge")) a.cMun = static_cast<int>(Inteiro(S(r, "nof_dest_cidade_ibge"), "município do destinatário"));
  a.xMun = S(r, "nof_dest_cidade");
  a.UF = S(r, "nof_dest_uf");

  // A delivery needs an address, so each gap is filled from the company's own data, field by
  // field: a recipient with a street but no city keeps the street and takes the company's city.
  // Code and name of the city are also tested apart.
  if (n.Ide.indPres == pcEntregaDomicilio) {
    if (a.CEP == 0) a.CEP = static_cast<int>(InteiroDef(empresa_.Cep, 0));
    if (a.xLgr.empty()) a.xLgr = empresa_.Endereco;
    if (a.xBairro.empty()) a.xBairro = empresa_.Bairro;
    if (a.cMun == 0) a.cMun = static_cast<int>(InteiroDef(empresa_.Ibge, 0));
    if (a.xMun.empty()) a.xMun = empresa_.Cidade;
    if (a.UF.empty()) a.UF = empresa_.Uf;
  }
  // An empty, unreadable or zero country code becomes 1058, Brazil.
  const long long pais = InteiroDef(S(r, "nof_dest_pais_codigo"), 0);
  a.cPais = pais != 0 ? static_cast<int>(pais) : 1058;

  // The foreign recipient is handled last so that its fixed values win over the stored address and
  // over the delivery fallbacks. The document moves from CNPJCPF to idEstrangeiro, and 9999999,
  // "EXTERIOR" and "EX" are what the layout expects for an address abroad.
  if (S(r, "nof_dest_tipo_pessoa") == "E") {
    d.indIEDest = inNaoContribuinte;
    d.CNPJCPF.clear();
    d.IE.clear();
    d.idEstrangeiro = S(r, "nof_dest_doc_estrangeiro");
    TExporta& x = n.exporta;
    // A blank place of embarkation is taken from the company: its state here, and its district and
    // city joined by a comma below.
    x.UFembarq = Aparar(S(r, "nof_exp_ufembarq")).empty() ? empresa_.Uf : S(r, "nof_exp_ufembarq");
    x.xLocEmbarq = Aparar(S(r, "nof_exp_xlocembarq")).empty() ? empresa_.Bairro + ", " + empresa_.Cidade : S(r, "nof_exp_xlocembarq");
    x.UFSaidaPais = S(r, "nof_exp_ufsaidapais");
    x.xLocExporta = S(r, "nof_exp_xlocexporta");
    x.xLocDespacho = S(r, "nof_exp_xlocdespacho");
    a.xBairro = "EXTERIOR";
    a.cMun = 9999999;
    a.xMun = "EXTERIOR";
    a.UF = "EX";
  }
}

// The items of an NFC-e with the columns the document reads (of the row's 130), in the table's order.
constexpr const char* kItensDaNfce =
    "select "
    "nfi_idpk, nfi_item, nfi_produto_nome, nfi_produto_codigo_interno, nfi_produto_sku, "
    "nfi_produto_cod_barra, nfi_produto_unidade_sigla, nfi_produto_cest_codigo, "
    "nfi_produto_origem_codigo, nfi_quantidade, nfi_valor_unitario, nfi_valor_frete, nfi_valor_seguro, "
    "nfi_valor_outro, nfi_isel_cstis, nfi_isel_cclasstribis, nfi_isel_vbcis, nfi_isel_pis, "
    "nfi_isel_utrib, nfi_isel_qtrib, nfi_isel_vis, nfi_ibscbs_cst, nfi_ibscbs_cclasstrib, "
    "nfi_ibscbs_inddoacao, nfi_ibscbs_gibscbs_vbc, nfi_ibscbs_gibscbs_vibs, "
    "nfi_ibscbs_gibscbs_gibsuf_pibsuf, nfi_ibscbs_gibscbs_gibsuf_pdif, nfi_ibscbs_gibscbs_gibsuf_vdif, "
    "nfi_ibscbs_gibscbs_gibsuf_vdevtrib, nfi_ibscbs_gibscbs_gibsuf_predaliq, "
    "nfi_ibscbs_gibscbs_gibsuf_paliqefet, nfi_ibscbs_gibscbs_gibsuf_vibsuf, "
    "nfi_ibscbs_gibscbs_gibsmun_pibsmun, nfi_ibscbs_gibscbs_gibsmun_pdif, "
    "nfi_ibscbs_gibscbs_gibsmun_vdif, nfi_ibscbs_gibscbs_gibsmun_vdevtrib, "
    "nfi_ibscbs_gibscbs_gibsmun_predaliq, nfi_ibscbs_gibscbs_gibsmun_paliqefet, "
    "nfi_ibscbs_gibscbs_gibsmun_vibsmun, nfi_ibscbs_gibscbs_gcbs_pcbs, nfi_ibscbs_gibscbs_gcbs_pdif, "
    "nfi_ibscbs_gibscbs_gcbs_vdif, nfi_ibscbs_gibscbs_gcbs_vdevtrib, nfi_ibscbs_gibscbs_gcbs_predaliq, "
    "nfi_ibscbs_gibscbs_gcbs_paliqefet, nfi_ibscbs_gibscbs_gcbs_vcbs, "
    "nfi_ibscbs_gibscbs_gtribregular_cstreg, nfi_ibscbs_gibscbs_gtribregular_cclasstribreg, "
    "nfi_ibscbs_gibscbs_gtribregular_paliqefetregibsuf, nfi_ibscbs_gibscbs_gtribregular_vtribregibsuf, "
    "nfi_ibscbs_gibscbs_gtribregular_paliqefetregibsmun, nfi_ibscbs_gibscbs_gtribregular_vtribregibsmun, "
    "nfi_ibscbs_gibscbs_gtribregular_paliqefetregcbs, nfi_ibscbs_gibscbs_gtribregular_vtribregcbs, "
    "nfi_ibscbs_gibscbs_gtribcompragov_paliqibsuf, nfi_ibscbs_gibscbs_gtribcompragov_vtribibsuf, "
    "nfi_ibscbs_gibscbs_gtribcompragov_paliqibsmun, nfi_ibscbs_gibscbs_gtribcompragov_vtribibsmun, "
    "nfi_ibscbs_gibscbs_gtribcompragov_paliqcbs, nfi_ibscbs_gibscbs_gtribcompragov_vtribcbs, "
    "nfi_cfop_codigo, nfi_ncm, nfi_simples_csosn, nfi_icms_cst, nfi_icms_diferido_percentual, "
    "nfi_icms_diferido_valor, nfi_icms_base, nfi_icms_aliquota, nfi_icms_valor, nfi_icms_reducao, "
    "nfi_icms_modalidade, nfi_detalhes, nfi_beneficio_fiscal_codigo, nfi_tributavel_cod_barra, "
    "nfi_tributavel_quantidade, nfi_tributavel_unidade, nfi_tributavel_valor, nfi_ibpt_total_nacional, "
    "nfi_ibpt_total_estadual, nfi_ibpt_total_municipal, nfi_icmsop_diferido_valor, "
    "nfi_icmsst_modalidade, nfi_icmsstret_base, nfi_icmsstret_aliquota, nfi_icmsstret_valor, "
    "nfi_icmsstret_substituto, nfi_icmsefetivo_base, nfi_icmsefetivo_aliquota, nfi_icmsefetivo_valor, "
    "nfi_pis_cst, nfi_pis_base, nfi_pis_aliquota, nfi_pis_valor, nfi_cofins_cst, nfi_cofins_base, "
    "nfi_cofins_aliquota, nfi_cofins_valor, nfi_desconto_tipo, nfi_desconto_valor, "
    "nfi_informacoes_adicionais, nfi_informacoes_adicionais_automaticamente, nfi_produto_tipo, "
    "nfi_produto_anp_idpk "
    "from nfce_item where nfi_nfce_idpk = :id order by nfi_item asc";

// Turns each nfce_item row into one item of the document, with its product, fuel and tax groups.
// Item cursor, kit check and fuel lookup use different SQL texts and so do not disturb one
// another. The single-phase fuel sums are left in Estado for Totais.
void TDocumentoNfce::Itens(Estado& e) {
  TNFe& n = *e.n;
  Query& it = e.consulta.Abrir(kItensDaNfce, {{"id", Value(e.id)}});
  n.Det.Clear();
  // The add-ons of every item, in one query: by item, then group name, then add-on name.
  Query& ad = e.consulta.Abrir(
      "SELECT ita_nfce_item_idpk, pra_nome as nome_grupo_adicional, pai_nome as nome_adicional, ita_quantidade "
      "FROM item_adicional INNER JOIN produto_adicional ON pra_idpk = ita_produto_adicional_idpk "
      "INNER JOIN produto_adicional_item ON pai_idpk = ita_produto_adicional_item_idpk "
      "WHERE situacao = 'A' AND ita_nfce_idpk = :nfce ORDER BY ita_nfce_item_idpk, pra_nome, pai_nome",
      {{"nfce", Value(e.id)}});
  // Drained into the map before the loop, which spares a query per item. Rows of the same group
  // stay next to each other, as the text built further down requires.
  for (ad.First(); !ad.Eof(); ad.Next())
    e.adicionais[ad.FieldByName("ita_nfce_item_idpk").AsLargeInt()].push_back(
        {S(ad, "nome_grupo_adicional"), S(ad, "nome_adicional"), F(ad, "ita_quantidade")});
  const bool homologacao = nfe_.Configuracoes().WebServices().Ambiente == taHomologacao;
  for (it.First(); !it.Eof(); it.Next()) {
    const long long itemId = it.FieldByName("nfi_idpk").AsLargeInt();
    // A kit is left out when at least one row names it as parent; a kit without component rows is
    // written like any other item. One row is enough to know, hence "first 1".
    if (S(it, "nfi_produto_tipo") == "K" &&
        !e.consulta.Abrir("select first 1 1 as x from nfce_item where nfi_item_pai_idpk = :id", {{"id", Value(itemId)}})
             .IsEmpty())
      continue;  // the kit's components are items of their own

    TDetCollectionItem& det = n.Det.New();
    det.infAdProd.clear();
    TProd& p = det.Prod;
    // Counts the items written, not the rows read, so a skipped kit leaves no gap: if row 2 of
    // three is such a kit, the others are numbered 1 and 2.
    p.nItem = n.Det.Count();
    // In the test environment the authority requires this fixed description on the first item. The
    // row is recognised by its stored nfi_item, not by the number given above.
    p.xProd = homologacao && InteiroDef(S(it, "nfi_item"), 0) == 1
                  ? "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"
                  : S(it, "nfi_produto_nome");
    const std::string detalhes = S(it, "nfi_detalhes");

    const auto adicionais = e.adicionais.find(itemId);
    if (adicionais != e.adicionais.end()) {
      std::string texto, grupo, lista;
      // Each entry of the list ends in ", ", so the last two characters are dropped when a group
      // is closed.
      auto fecharGrupo = [&] {
        texto += grupo + ": " + (lista.size() >= 2 ? lista.substr(0, lista.size() - 2) : lista);
      };
      // A change of group name closes the group before it. One "Queijo" under "Borda", then two
      // "Alho" and one "Barbecue" under "Molhos", give "Borda: 1x Queijo Molhos: 2x Alho, 1x
      // Barbecue".
      for (const auto& ad : adicionais->second) {
        if (ad.grupo != grupo) {
          if (!grupo.empty()) {
            fecharGrupo();
            texto += " ";
          }
          grupo = ad.grupo;
          lista.clear();
        }
        lista += NumeroComoTexto(ad.quantidade) + "x " + ad.nome + ", ";
      }
      // The loop closes a group when the next begins, so the last one is still open here.
      if (!grupo.empty()) fecharGrupo();
      if (!detalhes.empty()) texto += "Comentário: " + detalhes;
      det.infAdProd = AparaFinal(Primeiros(texto, 500));
    } else if (!detalhes.empty()) {
      // Without add-ons the item's comment goes into the description itself, and the cut to 120
      // characters below comes after it, so a long comment is shortened and the name kept.
      p.xProd += " - " + detalhes;
    }
    p.xProd = Primeiros(p.xProd, 120);

    const std::string sku = Aparar(S(it, "nfi_produto_sku"));
    // Receipts marked this way get a fixed code. Other items take the SKU, unless it is blank or
    // "0", and then the internal code.
    if (S(it, "nfi_informacoes_adicionais") == "RECEBIMENTO")
      p.cProd = "CFOP5949";
    else
      p.cProd = !sku.empty() && sku != "0" ? sku : S(it, "nfi_produto_codigo_interno");
    const std::string barra = S(it, "nfi_produto_cod_barra");
    // Only a 13-digit code with a right check digit goes out; any other, empty included, is
    // replaced by the layout's text for a product without a barcode.
    p.cEAN = EAN13Valido(barra) ? barra : "SEM GTIN";
    p.CFOP = S(it, "nfi_cfop_codigo");
    p.uCom = S(it, "nfi_produto_unidade_sigla").empty() ? "UN" : S(it, "nfi_produto_unidade_sigla");
    p.NCM = ExtrairDigitos(S(it, "nfi_ncm"));
    p.EXTIPI.clear();
    const double qtd = F(it, "nfi_quantidade"), unit = F(it, "nfi_valor_unitario");
    p.qCom = qtd;
    p.vUnCom = unit;
    // The product is rounded once, from the unrounded quantity and price: 1.234 x 5.99 = 7.39166
    // gives 7.39.
    p.vProd = ArredondarABNT(qtd * unit, 2);
    p.cBenef = Aparar(S(it, "nfi_beneficio_fiscal_codigo"));
    const std::string barraTrib = Aparar(S(it, "nfi_tributavel_cod_barra"));
    // Blank or zero taxable data take their commercial counterpart, here and in the three lines
    // below. A taxable barcode that is present but invalid does not fall back to the commercial
    // one; it becomes "SEM GTIN".
    p.cEANTrib = barraTrib.empty() ? p.cEAN : EAN13Valido(barraTrib) ? barraTrib : "SEM GTIN";
    p.uTrib = Vazio(it, "nfi_tributavel_unidade") ? p.uCom : S(it, "nfi_tributavel_unidade");
    p.qTrib = F(it, "nfi_tributavel_quantidade") == 0 ? static_cast<double>(p.qCom) : F(it, "nfi_tributavel_quantidade");
    p.vUnTrib = F(it, "nfi_tributavel_valor") == 0 ? p.vUnCom : F(it, "nfi_tributavel_valor");
    // A percentage is applied to the unrounded product and rounded afterwards: 2 x 10.00 at 5
    // gives 1.00. Any other type means that the column already holds money.
    p.vDesc = S(it, "nfi_desconto_tipo") == "%" ? ArredondarABNT(qtd * unit * (F(it, "nfi_desconto_valor") / 100), 2)
                                                 : F(it, "nfi_desconto_valor");
    p.vOutro = F(it, "nfi_valor_outro");
    p.vFrete = F(it, "nfi_valor_frete");
    p.vSeg = F(it, "nfi_valor_seguro");
    p.CEST = Aparar(S(it, "nfi_produto_cest_codigo"));
    // Leading zeros lost in storage are put back up to seven digits, "100100" becoming "0100100".
    // An empty code stays empty and is not turned into seven zeros.
    if (!p.CEST.empty())
      while (p.CEST.size() < 7) p.CEST = "0" + p.CEST;

    det.infAdProd = Primeiros(det.infAdProd, 500) + " - " + S(it, "nfi_informacoes_adicionais") + "  " +
                    S(it, "nfi_informacoes_adicionais_automaticamente");

    // Fuel: the product's ANP data and its single-phase ICMS rates.
    Query* combustivel = nullptr;
    if (!Vazio(it, "nfi_produto_anp_idpk")) {
      // An id that is not a number ends the build, while an id without a row leaves combustivel
      // null, and then neither the fuel group nor the single-phase ICMS is filled.
      Query& anp = e.consulta.Abrir("select * from produto_anp where pra_idpk = :id",
                               {{"id", Value(Inteiro(S(it, "nfi_produto_anp_idpk"), "nfi_produto_anp_idpk"))}});
      if (!anp.IsEmpty()) {
        combustivel = &anp;
        p.comb.cProdANP = anp.FieldByName("pra_idpk").AsInteger();
        p.comb.descANP = kv::core::RemoverAcentos(S(anp, "pra_descricao"));
        // The state of consumption is the recipient's as Identificacao left it, or the issuer's
        // when there is none.
        p.comb.UFcons = !n.Dest.EnderDest.UF.empty() ? n.Dest.EnderDest.UF : n.Emit.EnderEmit.UF;
        p.comb.pGLP = F(anp, "pra_pglp");
        p.comb.pGNn = F(anp, "pra_pgnn");
        p.comb.pGNi = F(anp, "pra_pgni");
      }
    }

    TImposto& im = det.Imposto;
    im.vTotTrib = F(it, "nfi_ibpt_total_nacional") + F(it, "nfi_ibpt_total_estadual") + F(it, "nfi_ibpt_total_municipal");
    TICMS& c = im.ICMS;
    const long long origem = InteiroDef(S(it, "nfi_produto_origem_codigo"), 0);
    // Origins 1 to 8 are cast straight to the enumeration, so its order has to match the codes; 0
    // and anything out of range are national.
    c.orig = origem >= 1 && origem <= 8 ? static_cast<TOrigemMercadoria>(origem) : oeNacional;
    static const std::pair<int, TCSTIcms> csts[] = {{0, cst00},  {2, cst02},  {10, cst10}, {15, cst15}, {20, cst20},
                                                    {30, cst30}, {40, cst40}, {41, cst41}, {45, cst45}, {50, cst50},
                                                    {51, cst51}, {53, cst53}, {60, cst60}, {61, cst61}, {70, cst70},
                                                    {90, cst90}};
    const long long cst = InteiroDef(S(it, "nfi_icms_cst"), 0);
    // Set by a match alone, so a code outside the table stays cstVazio. A blank column was read as
    // 0 and therefore matches cst00.
    c.CST = cstVazio;
    for (const auto& [codigo, valor] : csts)
      if (codigo == cst) c.CST = valor;
    static const std::pair<int, TCSOSNIcms> csosns[] = {{101, csosn101}, {102, csosn102}, {103, csosn103},
                                                        {201, csosn201}, {202, csosn202}, {203, csosn203},
                                                        {300, csosn300}, {400, csosn400}, {500, csosn500},
                                                        {900, csosn900}};
    // Unlike the CST above, a blank code has a default of its own, 900. One that is present but
    // not in the table ends as csosnVazio.
    const long long csosn = InteiroDef(S(it, "nfi_simples_csosn"), 900);
    c.CSOSN = csosnVazio;
    for (const auto& [codigo, valor] : csosns)
      if (codigo == csosn) c.CSOSN = valor;
    const long long modBC = InteiroDef(S(it, "nfi_icms_modalidade"), 3);
    // Modalities 0 to 2 are cast as they are; 3, blank and unknown ones all mean the value of the
    // operation.
    c.modBC = modBC >= 0 && modBC <= 2 ? static_cast<TpcnDeterminacaoBaseIcms>(modBC) : dbiValorOperacao;
    c.pRedBC = F(it, "nfi_icms_reducao");
    c.vBC = F(it, "nfi_icms_base");
    c.pICMS = F(it, "nfi_icms_aliquota");
    c.vICMS = F(it, "nfi_icms_valor");
    // The item query brings no columns for these fields, so they are set to zero outright.
    c.pMVAST = 0;
    c.pICMSST = 0;
    c.vICMSST = 0;
    c.pCredSN = 0;
    c.vCredICMSSN = 0;
    c.vBCFCP = c.pFCP = c.vFCP = 0;
    c.vBCFCPST = c.pFCPST = c.vFCPST = 0;
    c.vBCFCPSTRet = c.pFCPSTRet = c.vFCPSTRet = 0;
    // In the layout these codes carry no own ICMS, so the base, rate and value read above are
    // dropped. This has to come after those assignments.
    if (S(it, "nfi_icms_cst") == "30" || csosn == 201 || csosn == 202 || csosn == 203) {
      c.vBCFCP = c.pFCP = c.vFCP = 0;
      c.vBC = c.pICMS = c.vICMS = 0;
    }

    if (combustivel) {
      Query& anp = *combustivel;
      // Fills one of the three single-phase groups and adds its value and quantity to the sums
      // that Totais writes. The rate is rounded first and the value computed from the rounded
      // rate, so the two agree in the document: 10 litres at 1.1300 give 11.30. Without a positive
      // rate the group and its sums stay untouched.
      auto mono = [&](double aliquota, Currency& qBC, Currency& adRem, Currency& vMono, double& somaV, double& somaQ) {
        if (aliquota <= 0) return;
        qBC = static_cast<double>(p.qCom);
        adRem = ArredondarABNT(aliquota, 4);
        vMono = ArredondarABNT(static_cast<double>(Currency(static_cast<double>(adRem) * static_cast<double>(qBC))), 2);
        somaV += static_cast<double>(vMono);
        somaQ += static_cast<double>(qBC);
      };
      // Own charge, withholding and earlier withholding each have their rate, fields and pair of
      // sums; a product with more than one rate fills more than one group.
      mono(F(anp, "pra_adrem_icms_aliquota"), c.qBCMono, c.adRemICMS, c.vICMSMono, e.vMono, e.qMono);
      mono(F(anp, "pra_adrem_icmsret_aliquota"), c.qBCMonoRet, c.adRemICMSRet, c.vICMSMonoRet, e.vMonoRet, e.qMonoRet);
      mono(F(anp, "pra_adrem_icmsreten_aliquota"), c.qBCMonoReten, c.adRemICMSReten, c.vICMSMonoReten, e.vMonoReten,
           e.qMonoReten);
    }

    // With a deferral the ICMS due replaces the value read above: 18.00 on the operation less 6.00
    // deferred leaves 12.00. Without one the stored value stands.
    if (F(it, "nfi_icms_diferido_valor") > 0) {
      c.vICMSOp = F(it, "nfi_icmsop_diferido_valor");
      c.pDif = F(it, "nfi_icms_diferido_percentual");
      c.vICMSDif = F(it, "nfi_icms_diferido_valor");
      c.vICMS = static_cast<double>(c.vICMSOp) - static_cast<double>(c.vICMSDif);
    }

    const long long modBCST = InteiroDef(S(it, "nfi_icmsst_modalidade"), 6);
    // Modalities 0 to 5 are cast as they are, and everything else becomes the value of the
    // operation.
    c.modBCST = modBCST >= 0 && modBCST <= 5 ? static_cast<TpcnDeterminacaoBaseIcmsST>(modBCST) : dbisValordaOperacao;
    c.vBCST = 0;
    c.pRedBCST = 0;
    c.vBCSTRet = F(it, "nfi_icmsstret_base");
    c.pST = F(it, "nfi_icmsstret_aliquota");
    c.vICMSSTRet = F(it, "nfi_icmsstret_valor");
    c.vICMSSubstituto = F(it, "nfi_icmsstret_substituto");
    c.vBCEfet = F(it, "nfi_icmsefetivo_base");
    c.pICMSEfet = F(it, "nfi_icmsefetivo_aliquota");
    c.vICMSEfet = F(it, "nfi_icmsefetivo_valor");

    // PIS and COFINS: the listed codes as they are, anything else "99".
    auto codigoContribuicao = [](long long v) {
      const bool lista = (v >= 1 && v <= 9) || (v >= 49 && v <= 56) || (v >= 60 && v <= 67) || (v >= 70 && v <= 75) ||
                         v == 98;
      return lista ? v : 99LL;
    };
    // The position in this table is used as the value of the PIS and COFINS enumerations, so it
    // has to follow the order in which both are declared. Code 1 stands at 0, 49 at 9 and 99 at
    // 32; a code added in the middle shifts those after it.
    static const int ordem[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  49, 50, 51, 52, 53, 54, 55, 56,
                                60, 61, 62, 63, 64, 65, 66, 67, 70, 71, 72, 73, 74, 75, 98, 99};
    // The search cannot miss for a code that has passed codigoContribuicao; the final return would
    // give the place of 99.
    auto indice = [&](long long v) {
      for (int i = 0; i < static_cast<int>(std::size(ordem)); ++i)
        if (ordem[i] == v) return i;
      return static_cast<int>(std::size(ordem)) - 1;
    };
    // A blank CST is read as 0, which is not a listed code, and so goes out as 99; the same holds
    // for COFINS below.
    im.PIS.CST = static_cast<TCSTPis>(indice(codigoContribuicao(InteiroDef(S(it, "nfi_pis_cst"), 0))));
    im.PIS.vBC = F(it, "nfi_pis_base");
    im.PIS.pPIS = F(it, "nfi_pis_aliquota");
    im.PIS.vPIS = F(it, "nfi_pis_valor");
    im.COFINS.CST = static_cast<TCSTCofins>(indice(codigoContribuicao(InteiroDef(S(it, "nfi_cofins_cst"), 0))));
    im.COFINS.vBC = F(it, "nfi_cofins_base");
    im.COFINS.pCOFINS = F(it, "nfi_cofins_aliquota");
    im.COFINS.vCOFINS = F(it, "nfi_cofins_valor");

    // Selective tax.
    {
      TCSTIS v = cstisVazio;
      const std::string t = S(it, "nfi_isel_cstis");
      // The code is padded to three characters, looked up and written back from the enumeration,
      // so text that names no known code leaves the field empty.
      im.ISel.CSTIS = !t.empty() && TryStrToCSTIS(TresDigitos(t), v) ? CSTISToStr(v) : std::string();
      im.ISel.cClassTribIS = S(it, "nfi_isel_cclasstribis");
      im.ISel.vBCIS = F(it, "nfi_isel_vbcis");
      im.ISel.pIS = F(it, "nfi_isel_pis");
      im.ISel.uTrib = S(it, "nfi_isel_utrib");
      im.ISel.qTrib = F(it, "nfi_isel_qtrib");
      im.ISel.vIS = F(it, "nfi_isel_vis");
    }
    // IBS and CBS.
    {
      auto cstIbs = [](const std::string& t) {
        TCSTIBSCBS v = cstNenhum;
        // Empty and unknown codes give cstNenhum and do not end the build.
        if (t.empty() || !TryStrToCSTIBSCBS(TresDigitos(t), v)) return cstNenhum;
        return v;
      };
      TIBSCBS& t = im.IBSCBS;
      t.CST = cstIbs(S(it, "nfi_ibscbs_cst"));
      t.cClassTrib = S(it, "nfi_ibscbs_cclasstrib");
      const long long doacao = InteiroDef(S(it, "nfi_ibscbs_inddoacao"), 0);
      t.indDoacao = doacao == 1 ? tieSim : doacao == 2 ? tieNao : tieNenhum;
      // Builds the column name from its ending. Any name asked for here must also stand in the
      // select of kItensDaNfce, and NomeColuna keeps the text so that Coluna can remember its
      // position.
      auto col = [&](const std::string& resto) { return F(it, NomeColuna("nfi_ibscbs_gibscbs_" + resto)); };
      TgIBSCBS& g = t.gIBSCBS;
      g.vBC = col("vbc");
      g.vIBS = col("vibs");
      // The state, municipal and federal parts share one shape: rate, deferral, return, reduction, value.
      auto parte = [&](const std::string& grupo, const std::string& sufixo, double& aliquota, TgDif& dif,
                       TgDevTrib& devolucao, TgRed& reducao, double& valor) {
        // With "gibsuf" and "ibsuf" this reads the column ending in gibsuf_pibsuf and the last
        // line the one ending in gibsuf_vibsuf; the five between differ by group alone.
        aliquota = col(grupo + "_p" + sufixo);
        dif.pDif = col(grupo + "_pdif");
        dif.vDif = col(grupo + "_vdif");
        devolucao.vDevTrib = col(grupo + "_vdevtrib");
        reducao.pRedAliq = col(grupo + "_predaliq");
        reducao.pAliqEfet = col(grupo + "_paliqefet");
        valor = col(grupo + "_v" + sufixo);
      };
      parte("gibsuf", "ibsuf", g.gIBSUF.pIBSUF, g.gIBSUF.gDif, g.gIBSUF.gDevTrib, g.gIBSUF.gRed, g.gIBSUF.vIBSUF);
      parte("gibsmun", "ibsmun", g.gIBSMun.pIBSMun, g.gIBSMun.gDif, g.gIBSMun.gDevTrib, g.gIBSMun.gRed,
            g.gIBSMun.vIBSMun);
      parte("gcbs", "cbs", g.gCBS.pCBS, g.gCBS.gDif, g.gCBS.gDevTrib, g.gCBS.gRed, g.gCBS.vCBS);
      const std::string cstReg = S(it, "nfi_ibscbs_gibscbs_gtribregular_cstreg");
      const std::string classReg = S(it, "nfi_ibscbs_gibscbs_gtribregular_cclasstribreg");
      // The regular-taxation group needs both its CST and its classification; with one of them
      // missing nothing of it is filled.
      if (!cstReg.empty() && !classReg.empty()) {
        g.gTribRegular.CSTReg = cstIbs(cstReg);
        g.gTribRegular.cClassTribReg = classReg;
        g.gTribRegular.pAliqEfetRegIBSUF = col("gtribregular_paliqefetregibsuf");
        g.gTribRegular.vTribRegIBSUF = col("gtribregular_vtribregibsuf");
        g.gTribRegular.pAliqEfetRegIBSMun = col("gtribregular_paliqefetregibsmun");
        g.gTribRegular.vTribRegIBSMun = col("gtribregular_vtribregibsmun");
        g.gTribRegular.pAliqEfetRegCBS = col("gtribregular_paliqefetregcbs");
        g.gTribRegular.vTribRegCBS = col("gtribregular_vtribregcbs");
      }
      g.gTribCompraGov.pAliqIBSUF = col("gtribcompragov_paliqibsuf");
      g.gTribCompraGov.vTribIBSUF = col("gtribcompragov_vtribibsuf");
      g.gTribCompraGov.pAliqIBSMun = col("gtribcompragov_paliqibsmun");
      g.gTribCompraGov.vTribIBSMun = col("gtribcompragov_vtribibsmun");
      g.gTribCompraGov.pAliqCBS = col("gtribcompragov_paliqcbs");
      g.gTribCompraGov.vTribCBS = col("gtribcompragov_vtribcbs");
    }
  }
}

// Fills the totals from the items already built and from the note's row, then the transport and
// delivery groups. It needs the item list and the fuel sums complete.
void TDocumentoNfce::Totais(Estado& e) {
  TNFe& n = *e.n;
  Query& r = *e.nfce;
  const double vIS = F(r, "nof_total_imp_istot_vis"), vBCIBS = F(r, "nof_total_imp_ibscbstot_vbcibscbs"),
               vCBS = F(r, "nof_total_imp_ibscbstot_gcbs_vcbs");
  if ((vIS > 0 || vBCIBS > 0 || vCBS > 0) && empresa_.Uf != "AM" && empresa_.Uf != "GO" && empresa_.Uf != "PR")
    n.Ide.cMunFGIBS = static_cast<int>(Inteiro(empresa_.Ibge, "município da empresa (IBGE)"));

  // The totals are what the items carry as written (an item whose ICMS group has no base adds
  // none), and vNF is the layout's formula over them: stored totals that differ from the items' sums
  // would have the note refused by the authority, which checks both.
  TICMSTot& t = n.Total.ICMSTot;
  // Runs before the assignments below, which put the approximate taxes of the note's row and the
  // fuel sums gathered in Itens over whatever it left in those fields.
  kv::fiscal::TotalizarPelosItens(n);
  t.vTotTrib = F(r, "nof_ibpt_total_nacional") + F(r, "nof_ibpt_total_estadual") + F(r, "nof_ibpt_total_municipal");
  t.qBCMono = e.qMono;
  t.vICMSMono = e.vMono;
  t.qBCMonoRet = e.qMonoRet;
  t.vICMSMonoRet = e.vMonoRet;
  t.qBCMonoReten = e.qMonoReten;
  t.vICMSMonoReten = e.vMonoReten;
  n.Total.ISTot.vIS = vIS;
  TIBSCBSTot& b = n.Total.IBSCBSTot;
  auto col = [&](const std::string& resto) { return F(r, NomeColuna("nof_total_imp_ibscbstot_" + resto)); };
  b.vBCIBSCBS = vBCIBS;
  b.gIBS.vIBS = col("gibs_vibs");
  b.gIBS.vCredPres = col("gibs_vcredpres");
  b.gIBS.vCredPresCondSus = col("gibs_vcredprescondsus");
  b.gIBS.gIBSUFTot.vDif = col("gibs_gibsuftot_vdif");
  b.gIBS.gIBSUFTot.vDevTrib = col("gibs_gibsuftot_vdevtrib");
  b.gIBS.gIBSUFTot.vIBSUF = col("gibs_gibsuftot_vibsuf");
  b.gIBS.gIBSMunTot.vDif = col("gibs_gibsmuntot_vdif");
  b.gIBS.gIBSMunTot.vDevTrib = col("gibs_gibsmuntot_vdevtrib");
  b.gIBS.gIBSMunTot.vIBSMun = col("gibs_gibsmuntot_vibsmun");
  b.gCBS.vDif = col("gcbs_vdif");
  b.gCBS.vDevTrib = col("gcbs_vdevtrib");
  b.gCBS.vCBS = vCBS;
  b.gCBS.vCredPres = col("gcbs_vcredpres");
  b.gCBS.vCredPresCondSus = col("gcbs_vcredprescondsus");
  b.gMono.vIBSMono = col("gmono_vibsmono");
  b.gMono.vCBSMono = col("gmono_vcbsmono");
  b.gMono.vIBSMonoReten = col("gmono_vibsmonoreten");
  b.gMono.vCBSMonoReten = col("gmono_vcbsmonoreten");
  b.gMono.vIBSMonoRet = col("gmono_vibsmonoret");
  b.gMono.vCBSMonoRet = col("gmono_vcbsmonoret");
  b.gEstornoCred.vIBSEstCred = col("gestornocred_vibsestcred");
  b.gEstornoCred.vCBSEstCred = col("gestornocred_vcbsestcred");
  // The reform's grand total keeps its taxes over the note's total.
  n.Total.vNFTot = F(r, "nof_total_imp_vnftot") - F(r, "nof_total_nota") + static_cast<double>(t.vNF);

  // Follows the presence chosen in Identificacao, so a delivery has both a freight mode and an
  // address, and any other sale has neither.
  if (n.Ide.indPres == pcEntregaDomicilio) {
    n.Transp.modFrete = mfContaEmitente;
    TEntrega& g = n.Entrega;
    // Decides column by column, so an address stored in part is completed with the company's data
    // and not replaced by it.
    auto ou = [&](const char* coluna, const std::string& daEmpresa) {
      return S(r, coluna).empty() ? daEmpresa : S(r, coluna);
    };
    g.CNPJCPF = kv::core::LimparCpfCnpj(S(r, "nof_dest_cnpj_cpf"));
    g.xLgr = ou("nof_dest_logradouro", empresa_.Endereco);
    g.nro = ou("nof_dest_numero", empresa_.Numero);
    g.xCpl = ou("nof_dest_complemento", empresa_.Complemento);
    g.xBairro = ou("nof_dest_bairro", empresa_.Bairro);
    g.xMun = ou("nof_dest_cidade", empresa_.Cidade);
    g.UF = ou("nof_dest_uf", empresa_.Uf);
    g.cMun = Vazio(r, "nof_dest_cidade_ibge") ? static_cast<int>(InteiroDef(empresa_.Ibge, 0))
                                              : static_cast<int>(Inteiro(S(r, "nof_dest_cidade_ibge"), "município de entrega"));
  } else {
    n.Transp.modFrete = mfSemFrete;
  }
  n.Transp.vagao.clear();
  n.Transp.balsa.clear();
  n.Ide.indPag = ipVista;
}

// Writes one payment line per row and adds up what was received. Card and Pix lines get their
// transaction data only when the linked movement is found in a completed state.
void TDocumentoNfce::Pagamentos(Estado& e) {
  TNFe& n = *e.n;
  Query& pg = e.consulta.Abrir(
      "select nfp_classificacao, nfp_forma_pagamento_valor, nfp_forma_pagamento_valor_recebido, "
      "nfp_cobranca_integrada, nfp_antecipado_pix_idpk, nfp_antecipado_cartao_idpk, nfp_forma_pagamento_parcelas, "
      "nfp_forma_pagamento_descricao from nfce_forma_pagamento where nfp_nfce_idpk = :id order by nfp_idpk desc",
      {{"id", Value(e.id)}});
  for (pg.First(); !pg.Eof(); pg.Next()) {
    const int classificacao = static_cast<int>(InteiroDef(S(pg, "nfp_classificacao"), 0));
    // The amount handed over is what counts, not the amount due, so the lines may add up to more
    // than the note; Fechamento writes the excess as change.
    const double recebido = F(pg, "nfp_forma_pagamento_valor_recebido");
    TPagamentoClassificacao tipo = PagamentoDaClassificacao(classificacao);
    if (!tipo.existe) {
      // No code of its own, but part of what was handed over (it enters the change): an "other"
      // line named after its payment form keeps the payments less the change equal to the total.
      tipo = PagamentoDaClassificacao(99);
      const std::string descricao = Primeiros(Aparar(S(pg, "nfp_forma_pagamento_descricao")), 60);
      // A description shorter than two characters is not used, and the text "Outros" that came
      // with 99 stays.
      if (QString::fromStdString(descricao).size() >= 2) tipo.xPag = descricao;
    }
    {
      TpagCollectionItem& l = n.pag.New();
      l.tPag = tipo.tPag;
      l.vPag = recebido;
      l.xPag = tipo.xPag;
      const bool parcelado = InteiroDef(S(pg, "nfp_forma_pagamento_parcelas"), 0) > 1;
      // Classification 15 is deferred even in one instalment; 3 is paid at once with one
      // instalment and deferred with three.
      l.indPag = tipo.prazo || (tipo.parcelado && parcelado) ? ipPrazo : ipVista;
      const bool integrada = S(pg, "nfp_cobranca_integrada") == "S";
      if (tipo.grupo == TPagamentoClassificacao::gCartao) {
        // The starting point for a card; it becomes integrated when the movement below is found,
        // so a pending or missing transaction goes out without acquirer or authorisation data.
        l.tpIntegra = tiPagNaoIntegrado;
        if (integrada && classificacao != 77 && !Vazio(pg, "nfp_antecipado_cartao_idpk")) {
          Query& m = e.consulta.Abrir(
              "select * from financeiro_movimento_cartao where fmc_idpk = :id "
              "and ((fmc_status = 'Recebido') or (fmc_status = 'Confirmado'))",
              {{"id", Value(Inteiro(S(pg, "nfp_antecipado_cartao_idpk"), "nfp_antecipado_cartao_idpk"))}});
          if (!m.IsEmpty()) {
            l.tpIntegra = tiPagIntegrado;
            l.CNPJ = kv::core::LimparCpfCnpj(S(m, "fmc_transacao_cnpj_credenciador"));
            // When the movement lacks the acquirer's CNPJ it is looked up by the network's name,
            // in lower case.
            if (Vazio(m, "fmc_transacao_cnpj_credenciador"))
              l.CNPJ = kv::core::BuscarCnpjCredenciadora(QString::fromStdString(S(m, "fmc_transacao_rede")).toLower().toStdString());
            l.tBand = StrToBandeiraCartaoXml(S(m, "fmc_transacao_bandeira"));
            // The NSU identifies the transaction, and the transaction's code stands in when there
            // is none.
            l.cAut = S(m, "fmc_transacao_nsu").empty() ? S(m, "fmc_transacao_codigo") : S(m, "fmc_transacao_nsu");
          }
        }
      } else if (tipo.grupo == TPagamentoClassificacao::gPix) {
        l.tpIntegra = tiPagNaoIntegrado;
        // A 17 is looked up whatever its integration flag, a 7 only when flagged; both need the id
        // of the Pix movement.
        if ((classificacao == 17 || integrada) && !Vazio(pg, "nfp_antecipado_pix_idpk")) {
          Query& m = e.consulta.Abrir(
              "select * from financeiro_movimento_pix where fmp_idpk = :id and fmp_status = 'Liquidado'",
              {{"id", Value(Inteiro(S(pg, "nfp_antecipado_pix_idpk"), "nfp_antecipado_pix_idpk"))}});
          if (!m.IsEmpty()) {
            l.tpIntegra = tiPagIntegrado;
            l.CNPJ = kv::core::LimparCpfCnpj(S(m, "fmp_cnpj_credenciador"));
            // Only a 17 falls back to the configured CNPJ; a 7 without one keeps the field empty.
            if (classificacao == 17 && Aparar(l.CNPJ).empty()) l.CNPJ = config_.CnpjServicoPix;
            l.cAut = S(m, "fmp_pagamento_endtoend_id");
          }
        }
      }
    }
    // Outside the branches, so each row counts, whatever its form and whether or not a movement
    // was found.
    e.somaPagamentos += recebido;
  }
}

// Works out the change, adds the closing texts, then generates the XML and stores its key.
// Everything that goes into the document has to be set before the signing or generating call.
void TDocumentoNfce::Fechamento(Estado& e) {
  TNFe& n = *e.n;
  Query& r = *e.nfce;
  // Received 100.00 for a note of 87.35 gives 12.65. Rounding removes the remainder of summing
  // doubles, and an exact or lower payment writes no change.
  const double troco = ArredondarABNT(e.somaPagamentos - static_cast<double>(n.Total.ICMSTot.vNF), 2);
  if (troco > 0) n.pag.vTroco = troco;

  // The automatic text comes first and the typed one on the next line; accents are removed from
  // both together.
  n.InfAdic.infCpl = kv::core::RemoverAcentos(S(r, "nof_adic_inf_complementares_automaticamente") + "\r\n" +
                                              S(r, "nof_adic_inf_complementares"));
  n.infRespTec.CNPJ = config_.RespTecCnpj;
  n.infRespTec.xContato = config_.RespTecContato;
  n.infRespTec.email = config_.RespTecEmail;
  n.infRespTec.fone = config_.RespTecFone;

  auto& notas = nfe_.NotasFiscais();
  // Signing generates the document itself (and again with the QR code).
  if (Assinar)
    notas.Assinar();
  else
    notas.GerarNFe();
  // Without Gravar the document exists in the component alone: no file is written and the row
  // keeps its former key.
  if (!Gravar) return;
  notas.GravarXML("");

  // The list was cleared at the start of the build, so index 0 is the note just made, and its ID
  // now holds the key that went into the file.
  const std::string chave = ExtrairDigitos(notas[0].NFe().infNFe.ID);
  // An empty result must not overwrite the key already stored.
  if (chave.empty()) return;
  // Lookups use the reading connection; this update goes through the writing one, in its own
  // transaction. It comes after the file is saved, so a failure here reaches the caller with the
  // XML already written.
  dm_.ExecInTransaction(dm_.transacaoEscrita, [&] {
    Query q(dm_.conexaoEscrita, &dm_.transacaoEscrita);
    q.SetSQL("update nfce set nof_chave = :chave where nof_idpk = :id");
    q.ParamByName("chave").SetValue(Value(chave));
    q.ParamByName("id").SetValue(Value(e.id));
    q.ExecSQL();
  });
}

}  // namespace kv::nfce
