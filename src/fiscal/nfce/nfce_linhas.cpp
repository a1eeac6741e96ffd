// The local NFC-e rows of a sale or of a receivable receipt, numbered in the same transaction, and
// their deletion.
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/arredondamento.h"
#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/identificadores.h"
#include "core/mensagens_erro.h"
#include "core/validacao.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "fiscal/nfce/impostos_item.h"
#include "fiscal/nfce/linha_nfce.h"
#include "fiscal/nfce/nfce_sql.h"
#include "fiscal/nfce/numeracao_nfce.h"
#include "fiscal/nfce/rateio_pagamentos.h"

namespace kv::nfce {

namespace {

using kv::db::Value;
using kv::nfce::sql::Id;
using kv::nfce::sql::Trim;

const char* const kModulo = "DmFiscal";

// Item values and header sums are rounded through this one helper, so both follow the same rule
// and a header total can be matched against its items cent by cent.
double R2(double v) { return kv::core::ArredondarABNT(v, 2, 0.00001); }

// Short forms of the shared readers for this file's many column copies. Campo differs from these
// two: it keeps the column's own Value, so a null in the source row stays null in the new row
// instead of becoming an empty text or a zero.
std::string Txt(kv::db::Query& q, const char* c) { return sql::Texto(q, c); }
double Num(kv::db::Query& q, const char* c) { return sql::Num(q, c); }
Value Campo(kv::db::Query& q, const char* c) {
  // A query at its end gives null here, as does a column the result doesn't have, so a copy from a
  // register row that wasn't found writes null instead of failing the step.
  if (q.Eof()) return Value();
  kv::db::Field* f = q.FindField(c);
  return f ? f->GetValue() : Value();
}
// Field names as the rest of the module writes them.
std::string Minusculo(std::string s) {
  // The cast to unsigned char is needed: std::tolower is undefined for a negative char, which a
  // byte above 127 is where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An integer column copied from a text or number that may be empty.
Value IntOuNulo(const std::string& s) { return Id(s); }

// The first `n` characters (UTF-8 aware) of a text.
std::string Cortar(const std::string& s, int n) {
  // The length is counted in UTF-16 units, not bytes: "São" is 4 bytes but counts as 3. Cutting
  // the std::string by bytes could split an accented letter and leave invalid UTF-8 in the column.
  const QString q = QString::fromStdString(s);
  return q.size() <= n ? s : q.left(n).toStdString();
}

// A joined e-mail list that fits the column: whole addresses only.
std::string CortarEmails(const std::string& lista, int n) {
  // Addresses are taken from the left while the joined text still fits, and the walk stops at the
  // first one that doesn't. With n = 200, 190 characters kept and a 15-character address next, 190
  // + 1 + 15 = 206, so that address and those after it are dropped, even a shorter one. A first
  // address longer than n gives an empty text.
  if (QString::fromStdString(lista).size() <= n) return lista;
  std::string saida;
  size_t inicio = 0;
  // The "<=" allows a last, empty piece when the list ends in ";": find and substr both accept a
  // start equal to the size, and the loop then leaves through the npos test.
  while (inicio <= lista.size()) {
    const size_t fim = lista.find(';', inicio);
    const std::string email = lista.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    // The separator is added only when something is already kept, so the result doesn't start with
    // ";". The length is tested on the joined text, separator included, before it replaces the
    // kept one.
    const std::string proxima = saida.empty() ? email : saida + ";" + email;
    if (QString::fromStdString(proxima).size() > n) break;
    saida = proxima;
    if (fim == std::string::npos) break;
    inicio = fim + 1;
  }
  return saida;
}

// Letters are kept as well as digits, and raised to upper case, so a document number containing
// letters survives. A caller that also cuts the length must strip first: "00.000.000/0001-00" has
// 18 characters and strips to exactly 14, while cutting it to 14 first would leave 11 digits.
std::string SoAlfanumerico(const std::string& s) {
  std::string r;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// A step's failure: the operator reads the step's sentence and the reason, the exception log gets
// the step's tag.
void AvisarFalhaEtapa(const char* toast, const char* tag, const std::exception& e) {
  // The toast text is the step's fixed sentence followed by the reason MensagemOperador draws from
  // the exception. The log gets the exception itself with the tag, so a log entry can be traced to
  // a step even though the operator's sentence carries no tag.
  kv::core::ExibirToast(std::string(toast) + kv::core::MensagemOperador(e), "erro", "TopCentro", 5);
  kv::core::DM().RegistrarExcecao(e, tag, kModulo);
}

// One step of a generation: a failure is reported and goes on up, so the whole generation rolls back.
template <class F>
void Etapa(const char* toast, const char* tag, F&& f) {
  // The failure is shown and logged here, where the step is known, and then thrown again
  // unchanged. The catch around the transaction in the generating method therefore only has to
  // reload the sequence and pass the exception on. An exception not derived from std::exception
  // goes through without a toast or log entry.
  try {
    f();
  } catch (const std::exception& e) {
    AvisarFalhaEtapa(toast, tag, e);
    throw;
  }
}

// A clearing step: its failure is reported and the generation goes on.
template <class F>
void EtapaLimpeza(const char* toast, const char* tag, F&& f) {
  // Same report as Etapa but without the rethrow, so it suits only work the note can do without. A
  // step that writes part of the note must use Etapa, or a half-written note would go on to the
  // counter and be kept.
  try {
    f();
  } catch (const std::exception& e) {
    AvisarFalhaEtapa(toast, tag, e);
  }
}

// Each sentence ends in a blank line because the reason is appended straight after it. The sale
// and the receipt share the header, items, totals and payments sentences, so the tag in the log
// tells which step failed, not the wording.
const char* const kToastLimparItens = "Não foi possível excluir itens da NFC-e\r\n\r\n";
const char* const kToastLimparPagamentos = "Não foi possível excluir as formas de pagamento da NFC-e\r\n\r\n";
const char* const kToastCabecalho = "Não foi possivel gerar o cabecalho da NFC-e!\r\n\r\n";
const char* const kToastItens = "Não foi possivel informar os itens da NFC-e!\r\n\r\n";
const char* const kToastTotais = "Não foi possivel atualizar os valores da NFC-e!\r\n\r\n";
const char* const kToastPagamentos = "Não foi possivel informar as formas de pagamento da NFC-e!\r\n\r\n";

// Item totals summed into the header, item column -> header column; the first seven as they are,
// the others rounded to cents.
const std::pair<const char*, const char*> kSomasDiretas[] = {
    {"nfi_icms_valor", "nof_total_imp_icms_valor"},
    {"nfi_icms_base", "nof_total_imp_icms_base"},
    {"nfi_pis_valor", "nof_total_imp_pis_valor"},
    {"nfi_cofins_valor", "nof_total_imp_cofins_valor"},
    {"nfi_ibpt_total_nacional", "nof_ibpt_total_nacional"},
    {"nfi_ibpt_total_estadual", "nof_ibpt_total_estadual"},
    {"nfi_ibpt_total_municipal", "nof_ibpt_total_municipal"},
};
// Here each item is rounded before it is added, so the total equals the sum of the cents shown per
// item. Three items of 0.004 give 0.00 + 0.00 + 0.00 = 0.00, where a plain sum would carry 0.012.
// A new summed column goes in this list or the one above; the sale and the receipt both loop over
// them, so neither needs another change.
const std::pair<const char*, const char*> kSomasArredondadas[] = {
    {"nfi_isel_vis", "nof_total_imp_istot_vis"},
    {"nfi_ibscbs_gibscbs_vbc", "nof_total_imp_ibscbstot_vbcibscbs"},
    {"nfi_ibscbs_gibscbs_vibs", "nof_total_imp_ibscbstot_gibs_vibs"},
    {"nfi_ibscbs_gibscbs_gibsuf_vdif", "nof_total_imp_ibscbstot_gibs_gibsuftot_vdif"},
    {"nfi_ibscbs_gibscbs_gibsuf_vdevtrib", "nof_total_imp_ibscbstot_gibs_gibsuftot_vdevtrib"},
    {"nfi_ibscbs_gibscbs_gibsuf_vibsuf", "nof_total_imp_ibscbstot_gibs_gibsuftot_vibsuf"},
    {"nfi_ibscbs_gibscbs_gibsmun_vdif", "nof_total_imp_ibscbstot_gibs_gibsmuntot_vdif"},
    {"nfi_ibscbs_gibscbs_gibsmun_vdevtrib", "nof_total_imp_ibscbstot_gibs_gibsmuntot_vdevtrib"},
    {"nfi_ibscbs_gibscbs_gibsmun_vibsmun", "nof_total_imp_ibscbstot_gibs_gibsmuntot_vibsmun"},
    {"nfi_ibscbs_gibscbs_gcbs_vdif", "nof_total_imp_ibscbstot_gcbs_vdif"},
    {"nfi_ibscbs_gibscbs_gcbs_vdevtrib", "nof_total_imp_ibscbstot_gcbs_vdevtrib"},
    {"nfi_ibscbs_gibscbs_gcbs_vcbs", "nof_total_imp_ibscbstot_gcbs_vcbs"},
};
// Header columns that no item column feeds. Both generations write them as 0.0 explicitly, so they
// hold a number rather than null.
const char* const kTotaisZerados[] = {
    "nof_total_imp_ibscbstot_gibs_vcredpres",          "nof_total_imp_ibscbstot_gibs_vcredprescondsus",
    "nof_total_imp_ibscbstot_gcbs_vcredpres",          "nof_total_imp_ibscbstot_gcbs_vcredprescondsus",
    "nof_total_imp_ibscbstot_gmono_vibsmono",          "nof_total_imp_ibscbstot_gmono_vcbsmono",
    "nof_total_imp_ibscbstot_gmono_vibsmonoreten",     "nof_total_imp_ibscbstot_gmono_vcbsmonoreten",
    "nof_total_imp_ibscbstot_gmono_vibsmonoret",       "nof_total_imp_ibscbstot_gmono_vcbsmonoret",
    "nof_total_imp_ibscbstot_gestornocred_vibsestcred", "nof_total_imp_ibscbstot_gestornocred_vcbsestcred",
};

// The header columns every generation writes the same way.
void CabecalhoComum(TLinha& h, const std::string& id, const std::string& chave, int ambiente, const TNumeroNfce& n,
                    const std::string& empresa) {
  // The clock is read once and used for all four columns. Separate reads around midnight could
  // pair one day's date with the other day's time, and the issue and exit times could differ.
  const QDateTime agora = QDateTime::currentDateTime();
  h.Set("nof_idpk", Id(id));
  // The caller draws this GUID and keeps it, because ConcluirGeracao must publish the same value
  // in memory once the transaction is through.
  h.Set("nof_idempotente", chave);
  h.Set("sincronizacao", 1);
  h.Set("erro_sincronizacao", Value());
  h.Set("nof_empresa_idpk", Id(empresa));
  // 65 is the NFC-e's model code in the national standard; the ordinary NF-e is 55.
  h.Set("nof_modelo", 65);
  // A new row starts at status 1. ExcluirDadosNfce refuses statuses 3 and 4, so a row just
  // generated can still be deleted.
  h.Set("nof_status", 1);
  h.Set("nof_ambiente", ambiente);
  h.Set("nof_serie", n.serie);
  h.Set("nof_numero", n.numero);
  h.Set("nof_data_emissao", agora.date());
  h.Set("nof_hora_emissao", agora.time());
  h.Set("nof_data_saida", agora.date());
  h.Set("nof_hora_saida", agora.time());
}

// New local ids of one generation: the table's lowest id is read once, then counted down (the
// generation holds the write transaction, so nobody else adds local rows meanwhile).
class TNovosIds {
 public:
  // The first call for a table returns MinCode's answer as it is, and later calls count down from
  // it: if MinCode gives -7, the calls return -7, -8, -9. Asking MinCode each time would cost a
  // query per item, payment and instalment.
  std::string operator()(const char* coluna, const char* tabela) {
    auto it = FUltimo.find(tabela);
    if (it == FUltimo.end()) {
      // An empty or non-numeric answer stops the generation, since counting down from a made-up
      // start could collide with existing rows. The remembered value is set only after that test.
      const std::string id = kv::core::DM().MinCode(coluna, tabela);
      long long n = 0;
      if (id.empty() || !kv::core::TryStrToInt64(id, n))
        throw EDmFiscal(std::string("Não foi possível gerar o código de ") + tabela + ".");
      FUltimo[tabela] = n;
      return id;
    }
    return std::to_string(--it->second);
  }

 private:
  // The last id handed out, by table. It isn't read from the database again, so an instance must
  // serve one generation and be dropped with it; one kept longer would miss rows added in between.
  std::map<std::string, long long> FUltimo;
};

}  // namespace

// Publishes the result in memory: the last number used, then the note's id and key. It must be
// called after ExecInTransaction has returned; earlier, a rollback would leave memory pointing at
// a note and a number the database doesn't have.
void TDmFiscal::ConcluirGeracao(int numero, const std::string& id, const std::string& chave) {
  kv::core::Empresa().DefinirNumeroUltimaNfce(numero);
  {
    // Id and key change under one lock, so a reader that takes the same lock can't see the id of
    // one note with the key of another. The lock is released before the step is marked.
    std::lock_guard<std::recursive_mutex> trava(FTrava);
    NfceIdpk = id;
    NfceIdEmpotente = chave;
  }
  MarcarEtapa("gravada");
}

// ============================================================================ verification

std::string TDmFiscal::VerificaRegraFiscalProduto(const std::string& AVendaIdpk) {
  // The product is joined with a left join, so a line whose product row is gone also comes back
  // with a null rule and is listed, instead of dropping out of the check. A product sold on two
  // lines is listed twice.
  auto q = sql::Ler(
      "select vei.vei_produto_codigo_interno, vei.vei_produto_nome, pro.pro_produto_regra_fiscal_idpk from venda_itens vei "
      "left outer join produto pro on pro.pro_idpk = vei.vei_produto_idpk where vei.vei_venda_idpk = :venda and "
      "vei.situacao = 'A' order by vei.vei_idpk",
      {{"venda", Id(AVendaIdpk)}});
  std::string lista;
  for (q->First(); !q->Eof(); q->Next()) {
    if (!sql::Nulo(*q, "pro_produto_regra_fiscal_idpk")) continue;
    lista += Txt(*q, "vei_produto_codigo_interno") + " - " + Txt(*q, "vei_produto_nome") + ";\r\n";
  }
  // An empty text means no active line lacks a rule, which is also the answer for a sale with no
  // active lines. The heading is added only when there is something to list.
  return lista.empty() ? std::string() : "Produto(s) sem regra fiscal vinculada: \r\n" + lista;
}

// ============================================================================ sale

std::string TDmFiscal::GerarNfce(const std::string& AVendaIdpk) {
  // The whole note is written in one write transaction, in a fixed order: header, items, totals,
  // payments, number counter, sale flag. The variables declared before the transaction carry
  // results between the steps and out to ConcluirGeracao, which runs only if no step threw.
  auto& dm = kv::core::DM();
  const kv::core::TDadosEmpresa empresa = kv::core::Empresa().DadosEmpresa();
  std::string empresaAberta = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
  // When the user has no open company the loaded company stands in. This id goes into the header
  // and to the item tax calculation, so the two can't refer to different companies.
  if (Trim(empresaAberta).empty()) empresaAberta = empresa.Idpk;
  const int ambiente = AmbienteAtual();

  TConsultas c;
  TNovosIds NovoId;
  TLinha h;
  std::string id, chave;
  TNumeroNfce numero;
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      // Declared outside the header step because the sale row is read again after it, for its
      // total and type. The step either sets the pointer or throws, so it isn't null when it is
      // dereferenced below.
      kv::db::Query* venda = nullptr;
      // 1. Header.
      Etapa(kToastCabecalho, "GerarNfce1", [&] {
        venda = &c.Ler("select * from venda where ven_idpk = :id", {{"id", Id(AVendaIdpk)}});
        // An id that converts to null is refused together with one that finds no row, before a
        // number or a local id is drawn. The exception goes through Etapa, so the operator sees
        // the header sentence with this reason.
        if (Id(AVendaIdpk).IsNull() || venda->Eof())
          throw EDmFiscal("Venda " + AVendaIdpk + " não encontrada.");
        auto& v = *venda;
        // The number is taken inside the write transaction, but the counter is moved only near the
        // end by AvancarContadorNfce. A generation that fails in between therefore uses up no
        // number.
        numero = ProximoNumeroNfce(c, empresa, ambiente);
        id = NovoId("nof_idpk", "nfce");
        chave = kv::core::GerarGuid();
        CabecalhoComum(h, id, chave, ambiente, numero, empresaAberta);
        h.Set("pedido_numero", Txt(v, "ven_numero"));
        h.Set("recebimento", "N");
        h.Set("nof_sistema_integrado_idpk", Campo(v, "ven_sistema_integrado_idpk"));
        h.Set("nof_adic_inf_complementares", Txt(v, "ven_observacao_cliente"));
        h.Set("nof_financeiro_categoria_idpk", Campo(v, "ven_financeiro_categoria_idpk"));
        h.Set("nof_usuario_idpk", Campo(v, "ven_usuario_idpk"));
        h.Set("nof_vendedor_idpk", Campo(v, "ven_vendedor_idpk"));
        h.Set("nof_tabela_preco_idpk", Campo(v, "ven_tabela_preco_idpk"));
        h.Set("nof_usuario_nome", Txt(v, "ven_usuario"));
        h.Set("nof_vendedor_nome", Txt(v, "ven_vendedor_nome"));
        // Tipo and origem tell the two sources apart: a sale writes 1 and 1, a receivable receipt
        // 2 and 5. Only the sale also fills nof_origem_id and origem_idempotente, which lead back
        // to its row.
        h.Set("nof_tipo", 1);
        h.Set("nof_origem", 1);
        h.Set("nof_origem_id", std::to_string(sql::Int(v, "ven_idpk")));
        h.Set("origem_idempotente", Txt(v, "ven_idempotente"));
        const long long cliente = sql::Int(v, "ven_cliente_idpk");
        // A sale without a client reads as 0, and the column is then left unset so that no row
        // points at a client 0.
        if (cliente != 0) h.Set("nof_cliente_idpk", cliente);
        // The recipient is first filled from the sale's own copy of the client, and the registers
        // are consulted further down. That order matters: the register code looks at what h
        // already holds to decide what to fill or replace.
        h.Set("nof_dest_razao_social", Txt(v, "ven_cliente_nome"));
        h.Set("nof_dest_nome_fantasia", Txt(v, "ven_cliente_apelido"));
        h.Set("nof_dest_responsavel", Txt(v, "ven_cliente_responsavel"));
        // A formatted document (25 wide) would overflow the 14-wide column and fail the whole NFC-e.
        h.Set("nof_dest_cnpj_cpf", Cortar(SoAlfanumerico(Txt(v, "ven_cliente_documento")), 14));
        h.Set("nof_dest_telefone", Txt(v, "ven_cliente_fone"));
        // The sale keeps 500 characters of e-mails, the NFC-e 200: whole addresses only, or the insert fails.
        h.Set("nof_dest_email", CortarEmails(Txt(v, "ven_cliente_email"), 200));
        h.Set("nof_dest_indicadorie", Campo(v, "ven_cliente_indicadorie"));
        h.Set("nof_dest_cep", Txt(v, "ven_cliente_cep"));
        h.Set("nof_dest_logradouro", Txt(v, "ven_cliente_logradouro"));
        h.Set("nof_dest_cidade_idpk", Campo(v, "ven_cliente_cidade_idpk"));
        h.Set("nof_dest_cidade", Txt(v, "ven_cliente_cidade"));
        h.Set("nof_dest_pais_codigo", sql::Int(v, "ven_cliente_pais_codigo"));
        h.Set("nof_dest_uf", Txt(v, "ven_cliente_uf"));
        h.Set("nof_dest_numero", Txt(v, "ven_cliente_logradouro_numero"));
        h.Set("nof_dest_bairro", Txt(v, "ven_cliente_bairro"));
        h.Set("nof_dest_complemento", Txt(v, "ven_cliente_complemento"));
        h.Set("nof_dest_consumidorfinal", 1);

        // The recipient completed from the registers.
        const std::string cidade = Txt(v, "ven_cliente_cidade_idpk");
        // The city code is looked up from the sale's city even when no client is linked. If a
        // principal address is found later, its own code replaces this one, provided a code was
        // set here.
        if (!cidade.empty()) {
          auto& ci = c.Ler("select cid_ibge from cidade where (cid_idpk = :id)", {{"id", Id(cidade)}});
          if (!ci.Eof()) h.Set("nof_dest_cidade_ibge", Txt(ci, "cid_ibge"));
        }
        if (!Txt(v, "ven_cliente_idpk").empty()) {
          auto& cl = c.Ler(
              "select pes_idpk, pes_nome_razaosocial, pes_tipo_pessoa, pes_cnpj_cpf, pes_ie_rg, cli_indicadorie, "
              "cli_consumidorfinal from cliente left outer join pessoa on pes_idpk = cli_pessoa_idpk where (cli_idpk = :id)",
              {{"id", Id(Txt(v, "ven_cliente_idpk"))}});
          // A client that is no longer in the register leaves the sale's recipient data as copied;
          // the address, phone and e-mail lookups are skipped too, since they need the person's
          // id.
          if (!cl.Eof()) {
            // The name from the register fills a gap only: the name on the sale wins even when the
            // register has changed since.
            if (Trim(h.Texto("nof_dest_razao_social")).empty())
              h.Set("nof_dest_razao_social", Txt(cl, "pes_nome_razaosocial"));
            const std::string tipo = Txt(cl, "pes_tipo_pessoa");
            h.Set("nof_dest_tipo_pessoa", tipo);
            // The register's document is used only when the sale brought none and ValidarCpfCnpj
            // accepts it. Otherwise the recipient stays without a document instead of carrying one
            // that fails the check.
            const std::string doc = Trim(Txt(cl, "pes_cnpj_cpf"));
            if (Trim(h.Texto("nof_dest_cnpj_cpf")).empty() && kv::core::ValidarCpfCnpj(doc))
              h.Set("nof_dest_cnpj_cpf", Txt(cl, "pes_cnpj_cpf"));
            // The register keeps 25 characters of IE/RG, the NFC-e 15: a longer one would fail the whole NFC-e insert.
            h.Set("nof_dest_ie_rg", Cortar(Txt(cl, "pes_ie_rg"), 15));
            // A person of type "F" gets 3 whatever the register holds; other types take the
            // register's value. Either way this replaces the indicator copied from the sale above.
            h.Set("nof_dest_indicadorie", tipo == "F" ? Value(3) : Campo(cl, "cli_indicadorie"));
            h.Set("nof_dest_crt", Value());
            h.Set("nof_dest_isuf", Value());
            const std::string pessoa = Txt(cl, "pes_idpk");
            // Only the address marked as principal is read. With none marked, the address copied
            // from the sale stays, country code included.
            auto& en = c.Ler(
                "select end_cep, end_logradouro, end_cidade_idpk, cid_cidade, cid_ibge, pai_idpk, pai_descricao, cid_uf, "
                "end_numero, end_bairro, end_complemento from endereco left outer join cidade on cid_idpk = "
                "end_cidade_idpk left outer join pais on pai_idpk = end_pais_idpk where (end_pessoa_idpk = :pessoa) and "
                "(end_principal = 1)",
                {{"pessoa", Id(pessoa)}});
            if (!en.Eof()) {
              const std::pair<const char*, const char*> troca[] = {
                  {"nof_dest_cep", "end_cep"},           {"nof_dest_logradouro", "end_logradouro"},
                  {"nof_dest_cidade_idpk", "end_cidade_idpk"}, {"nof_dest_cidade", "cid_cidade"},
                  {"nof_dest_cidade_ibge", "cid_ibge"},  {"nof_dest_pais", "pai_descricao"},
                  {"nof_dest_uf", "cid_uf"},             {"nof_dest_numero", "end_numero"},
                  {"nof_dest_bairro", "end_bairro"},     {"nof_dest_complemento", "end_complemento"}};
              // Only a column that already holds a value is replaced: what the sale left empty stays empty.
              for (const auto& [destino, origem] : troca)
                if (!h.Texto(destino).empty()) h.Set(destino, Campo(en, origem));
              // The country code was copied from the sale as an integer, so it always holds a value (0 at
              // least) and is always replaced.
              h.Set("nof_dest_pais_codigo", sql::Int(en, "pai_idpk"));
            }
            // The test looks at the sale's field, not at h, and the register's principal phone is
            // used only when the sale has none.
            if (Txt(v, "ven_cliente_fone").empty()) {
              auto& te = c.Ler("select tel_telefone from telefone where (tel_pessoa_idpk = :pessoa) and (tel_principal = 1)",
                               {{"pessoa", Id(pessoa)}});
              if (!te.Eof()) h.Set("nof_dest_telefone", Txt(te, "tel_telefone"));
            }
            if (Txt(v, "ven_cliente_email").empty()) {
              auto& em = c.Ler(
                  "select ema_email from email where (ema_pessoa_idpk = :pessoa) and ((ema_geral = 1) or "
                  "(ema_documentos_fiscais = 1)) order by ema_idpk",
                  {{"pessoa", Id(pessoa)}});
              // The addresses are joined with ";" in ema_idpk order, and CortarEmails keeps them
              // from the left. When the list is too long, the ones with the highest ids are lost.
              std::string emails;
              for (em.First(); !em.Eof(); em.Next()) emails += (emails.empty() ? "" : ";") + Txt(em, "ema_email");
              if (!emails.empty()) h.Set("nof_dest_email", CortarEmails(emails, 200));  // as above: column overflow
            }
          }
        }
        // The 10 in the test below is the length of "?tipo=NFCe". A link of 190 characters gives
        // exactly 200 and is stored; one of 191 is left out whole, because a cut link would no
        // longer work.
        const std::string link = Txt(v, "ven_link_compartilhamento");
        // A link near 200 characters plus "?tipo=NFCe" would overflow the column and fail the whole NFC-e.
        if (!link.empty() && link.size() + 10 <= 200) h.Set("nof_link_compartilhamento", link + "?tipo=NFCe");
        // Placeholders until the items are done: the totals step overwrites these three with the
        // sums of the items' columns.
        for (const char* t : {"nof_ibpt_total_nacional", "nof_ibpt_total_estadual", "nof_ibpt_total_municipal"}) h.Set(t, 0.0);
        h.Set("nof_total_seguro", Num(v, "ven_total_seguro"));
        h.Set("nof_total_despesas_acessorias", Num(v, "ven_total_despesas_acessorias"));
        h.Set("nof_total_frete", Num(v, "ven_total_frete"));
        // This rounded total is read back from h twice: as the base of nof_total_imp_vnftot and as
        // the amount the payments are fitted to. Changing it here changes both.
        h.Set("nof_total_nota", R2(Num(v, "ven_valor_total")));
        h.Set("nof_total_produtos", R2(Num(v, "ven_produtos_valor")));
        // The header is inserted before the items and payments that refer to its id. Sums known
        // only after the item loop reach the row through the later update, so setting another
        // column on h after this line doesn't store it.
        c.Inserir("nfce", h);
        MarcarEtapa("cabecalho");
      });
      auto& v = *venda;
      // Kept as the sale holds it, while the note's total was rounded to cents. Both go to
      // RatearPagamentos, which needs to know what the payments added up to and what the note asks
      // for.
      const double totalVenda = Num(v, "ven_valor_total");
      // The comparison goes through QString so that the accented letters also match in either
      // case; a byte-wise lowering such as Minusculo isn't made for them.
      const bool bonificacao = QString::fromStdString(Txt(v, "ven_tipo")).compare("bonificação", Qt::CaseInsensitive) == 0;

      // 2. No rows of this id may stay from before: its items are cleared first.
      EtapaLimpeza(kToastLimparItens, "GerarNfce2", [&] {
        // Runs after the header insert and before the first item insert. Moved below the item
        // loop, it would delete the items just written.
        c.Escrever("delete from nfce_item where nfi_nfce_idpk = :id", {{"id", Id(id)}});
        MarcarEtapa("itens-limpos");
      });

      // 3-4. Items and totals.
      TLinha totais;
      Etapa(kToastItens, "GerarNfce3", [&] {
        // Each kit directly followed by its parts, the groups by the kit's (or the line's) id ascending.
        auto& linhas = c.Ler(
            "select * from venda_itens where (vei_venda_idpk = :venda) and (situacao = 'A') order by "
            "coalesce(vei_item_pai_idpk, vei_idpk), case when vei_item_pai_idpk is null then 0 else 1 end, vei_idpk",
            {{"venda", Id(AVendaIdpk)}});
        // The lines are read whole first: the product and rule reads below reuse the read statements.
        struct TLinhaVenda {
          // One sale line copied out of the query, keyed by lower-case column name. A missing
          // column behaves like an empty one: Get gives "", Num 0.0 and Val null, so a misspelt
          // name here fails silently.
          std::map<std::string, Value> v;
          std::string Get(const char* c) const {
            auto it = v.find(c);
            return it == v.end() ? std::string() : it->second.AsString();
          }
          double Num(const char* c) const {
            auto it = v.find(c);
            return it == v.end() ? 0.0 : it->second.AsFloat();
          }
          Value Val(const char* c) const {
            auto it = v.find(c);
            return it == v.end() ? Value() : it->second;
          }
        };
        std::vector<TLinhaVenda> vendaItens;
        // The names are lowered because a driver may report them in upper case, while the lookups
        // below are written in lower case.
        for (linhas.First(); !linhas.Eof(); linhas.Next()) {
          TLinhaVenda l;
          for (int i = 0; i < linhas.FieldCount(); ++i) l.v[Minusculo(linhas.Fields(i).Name())] = linhas.Fields(i).GetValue();
          vendaItens.push_back(std::move(l));
        }
        // A kit has parts when any sale line points at it, whatever that line's situation.
        const auto kitTemPartes = [&](const std::string& kit) {
          auto& q = c.Ler("select count(*) as qtde_composto from venda_itens where vei_item_pai_idpk = :kit",
                          {{"kit", Id(kit)}});
          return sql::Int(q, "qtde_composto") > 0;
        };
        // One calculator serves all the items of the note. It receives h besides the item, since
        // it also leaves header values there: nof_ibpt_chave and nof_ibpt_fonte are read back from
        // h after the loop.
        TImpostosItem impostos(c, empresa, empresaAberta);
        std::map<std::string, std::string> itemDaLinha;
        double desconto = 0;
        // Running sums by header column. A column starts at 0.0 the first time it is touched, so
        // nothing needs to be set up before the loop.
        std::map<std::string, double> somas;
        int n = 0;
        for (const auto& l : vendaItens) {
          TLinha it;
          const std::string itemId = NovoId("nfi_idpk", "nfce_item");
          it.Set("nfi_idpk", Id(itemId));
          it.Set("nfi_nfce_idpk", Id(id));
          // Items are numbered from 1 without gaps, in the order read. Kits take a number too, and
          // the final n becomes nof_qtde_produtos: it counts lines, not units sold.
          it.Set("nfi_item", ++n);
          const std::string linhaId = l.Get("vei_idpk");
          itemDaLinha[linhaId] = itemId;
          const std::string pai = l.Get("vei_item_pai_idpk");
          // A part whose kit isn't among the active lines is written without a parent, rather than
          // with the id of a sale line that means nothing in the note's tables.
          if (!pai.empty() && itemDaLinha.count(pai)) it.Set("nfi_item_pai_idpk", Id(itemDaLinha[pai]));
          const std::string produto = l.Get("vei_produto_idpk");
          it.Set("nfi_produto_idpk", IntOuNulo(produto));
          it.Set("nfi_produto_nome", l.Val("vei_produto_nome"));
          it.Set("nfi_produto_unidade_sigla", l.Val("vei_produto_unidade"));
          it.Set("nfi_produto_codigo_interno", l.Val("vei_produto_codigo_interno"));
          it.Set("nfi_produto_sku", l.Val("vei_produto_sku"));
          it.Set("nfi_produto_cod_barra", l.Val("vei_produto_cod_barra"));
          it.Set("nfi_quantidade", l.Num("vei_quantidade"));
          it.Set("nfi_produto_pacote_barra_idpk", l.Val("vei_produto_pacote_barra_idpk"));
          it.Set("nfi_pacote_barra_multiplicador", l.Val("vei_pacote_barra_multiplicador"));
          it.Set("nfi_valor_frete", l.Num("vei_frete"));
          it.Set("nfi_valor_seguro", l.Num("vei_seguro"));
          it.Set("nfi_valor_outro", l.Num("vei_outras_despesas"));
          it.Set("nfi_valor_custo", l.Num("vei_valor_custo"));
          it.Set("nfi_valor_unitario", l.Num("vei_valor_unitario"));
          it.Set("nfi_detalhes", l.Val("vei_detalhes"));
          const std::string tipo = l.Get("vei_produto_tipo");
          it.Set("nfi_produto_tipo", l.Val("vei_produto_tipo"));
          it.Set("nfi_produto_anp_idpk", l.Val("vei_produto_anp_idpk"));

          // A line without a product keeps just what the sale line says. For the others the
          // register is read again, and what it holds now takes precedence over the sale's copy
          // for the fiscal columns.
          if (!produto.empty() && produto != "0") {
            auto& p = c.Ler(
                "select pro_produto_regra_fiscal_idpk, pro_codigo_interno, pro_sku, pro_produto_origem_codigo, "
                "pro_produto_cest_codigo, pro_cod_barra, pro_ncm, pro_ncm_descricao, pro_cbenef, pro_fiscal_ceantrib, "
                "pro_fiscal_utrib, pro_fiscal_qtrib from produto where pro_idpk = :id",
                {{"id", Id(produto)}});
            // Set before the end-of-query test on purpose: for a product that is gone Campo gives
            // null, so the rule column is written as null.
            it.Set("nfi_regra_fiscal_idpk", Campo(p, "pro_produto_regra_fiscal_idpk"));
            if (!p.Eof()) {
              // SKU, origin, CEST and barcode are replaced even by an empty value from the
              // register. NCM and the benefit code are written only when filled, so an empty one
              // leaves the column unset.
              it.Set("nfi_produto_sku", Campo(p, "pro_sku"));
              it.Set("nfi_produto_origem_codigo", Campo(p, "pro_produto_origem_codigo"));
              it.Set("nfi_produto_cest_codigo", Campo(p, "pro_produto_cest_codigo"));
              it.Set("nfi_produto_cod_barra", Campo(p, "pro_cod_barra"));
              const std::string ncm = Txt(p, "pro_ncm");
              if (!ncm.empty()) it.Set("nfi_ncm", ncm);
              it.Set("nfi_ncm_descricao", Campo(p, "pro_ncm_descricao"));
              if (!Trim(Txt(p, "pro_cbenef")).empty()) it.Set("nfi_beneficio_fiscal_codigo", Txt(p, "pro_cbenef"));
              const std::string ceantrib = Txt(p, "pro_fiscal_ceantrib");
              // The product's separate barcode for the taxable unit comes first, and the ordinary
              // barcode stands in when there is none.
              const std::string barraTrib = ceantrib.empty() ? Txt(p, "pro_cod_barra") : ceantrib;
              // Cut it is another product's code, whole it fails the 14-wide column; no GTIN is longer: "SEM GTIN".
              it.Set("nfi_tributavel_cod_barra", QString::fromStdString(barraTrib).size() > 14 ? std::string("SEM GTIN") : barraTrib);
              const std::string utrib = Txt(p, "pro_fiscal_utrib");
              it.Set("nfi_tributavel_unidade", utrib.empty() ? Value() : Value(utrib));
              const double qtrib = Num(p, "pro_fiscal_qtrib");
              // pro_fiscal_qtrib is how many taxable units one sold unit holds. Two boxes at 24.00
              // with 12 units each give 2 x 12 = 24 units at 24.00 / 12 = 2.00, so quantity times
              // price is still 48.00. Without a positive figure both columns are 0, which also
              // avoids a division by zero.
              it.Set("nfi_tributavel_quantidade", qtrib > 0 ? it.Num("nfi_quantidade") * qtrib : 0.0);
              it.Set("nfi_tributavel_valor", qtrib > 0 ? it.Num("nfi_valor_unitario") / qtrib : 0.0);
            }
          }

          const std::string descontoTipo = l.Get("vei_desconto_tipo");
          const double descontoValor = l.Num("vei_desconto_valor");
          // A null type stays null instead of turning into an empty text; any other is cut to one
          // character.
          it.Set("nfi_desconto_tipo", l.Val("vei_desconto_tipo").IsNull() ? Value() : Value(Cortar(descontoTipo, 1)));
          // This keeps the discount as entered, which is the percentage itself when the type is
          // "%". The money it stands for is worked out next and isn't stored in the item as such.
          it.Set("nfi_desconto_valor", R2(descontoValor));
          // The discount in money for the whole line. With "%", 3 units at 10.00 and 5 give 3 x
          // 10.00 x 5 / 100 = 1.50, and the line total becomes 28.50. With another type the
          // entered value is already the line's amount and is not multiplied by the quantity.
          const double D = descontoTipo == "%"
                               ? l.Num("vei_quantidade") * l.Num("vei_valor_unitario") * descontoValor / 100
                               : descontoValor;
          it.Set("nfi_valor_total", R2(it.Num("nfi_valor_unitario") * it.Num("nfi_quantidade") - D));
          it.Set("nfi_peso_bruto", l.Num("vei_peso_bruto"));
          it.Set("nfi_peso_liquido", l.Num("vei_peso_liquido"));
          it.Set("nfi_volume_qtde", l.Val("vei_volume_qtde"));

          // A kit with parts is carried by its parts: they hold the values and the taxes.
          const bool kitComPartes = tipo == "K" && kitTemPartes(linhaId);
          // For a kit with parts neither the discount nor the taxes are counted, because its parts
          // follow as items of their own and would be counted a second time. The kit's row is
          // still inserted, so its parts have a parent to point at.
          if (!kitComPartes) {
            desconto += R2(D);
            impostos.CalcularImpostoProduto(it, h);
          }
          // The sums must follow the tax calculation, which fills the item columns they read.
          // Moved above it, they would miss the taxes of the item in hand.
          for (const auto& [item, cab] : kSomasDiretas) somas[cab] += it.Num(item);
          for (const auto& [item, cab] : kSomasArredondadas) somas[cab] += R2(it.Num(item));
          c.Inserir("nfce_item", it);
          // Additional entries of the sale line are tied to the new note and item by sale and line
          // together. The rows are updated, not copied, so they keep their link to the sale.
          c.Escrever(
              "update item_adicional set ita_nfce_idpk = :nfce, ita_nfce_item_idpk = :item where ita_venda_idpk = "
              ":venda and ita_venda_itens_idpk = :linha",
              {{"nfce", Id(id)}, {"item", Id(itemId)}, {"venda", Id(AVendaIdpk)}, {"linha", Id(linhaId)}});
        }
        totais.Set("nof_qtde_produtos", n);
        // The total of discounts already rounded line by line: two lines of 1.50 and 0.33 give
        // 1.83.
        totais.Set("nof_total_desconto", desconto);
        for (const auto& [cab, soma] : somas) totais.Set(cab, soma);
        for (const char* zero : kTotaisZerados) totais.Set(zero, 0.0);
        // The note's total plus the summed vis, vibs and vcbs columns: 100.00 + 0.00 + 0.10 + 0.90
        // gives 101.00. A sum that was never touched reads as 0.0, so a note without items still
        // gets a value here.
        totais.Set("nof_total_imp_vnftot",
                   R2(h.Num("nof_total_nota") + somas["nof_total_imp_istot_vis"] +
                      somas["nof_total_imp_ibscbstot_gibs_vibs"] + somas["nof_total_imp_ibscbstot_gcbs_vcbs"]));
        // The approximate-tax key and source of the last item computed.
        totais.Set("nof_ibpt_chave", h.Get("nof_ibpt_chave"));
        totais.Set("nof_ibpt_fonte", h.Get("nof_ibpt_fonte"));
        MarcarEtapa("itens");
      });
      Etapa(kToastTotais, "GerarNfce4", [&] {
        // Only the columns collected in totais are updated, on the row inserted in the first step.
        // h isn't written a second time.
        c.Atualizar("nfce", totais, "nof_idpk", Id(id));
        MarcarEtapa("totais");
      });

      // 5. The same for its payments (their instalments go with them).
      EtapaLimpeza(kToastLimparPagamentos, "GerarNfce5", [&] {
        // Instalments go first because they are found through their payment rows; once those are
        // deleted, the subselect would find nothing and the instalments would stay behind.
        c.Escrever(
            "delete from nfce_forma_pagamento_parcela where npp_nfce_forma_pagamento_idpk in (select nfp_idpk from "
            "nfce_forma_pagamento where nfp_nfce_idpk = :id)",
            {{"id", Id(id)}});
        c.Escrever("delete from nfce_forma_pagamento where nfp_nfce_idpk = :id", {{"id", Id(id)}});
        MarcarEtapa("pagamentos-limpos");
      });

      // 6. Payments.
      Etapa(kToastPagamentos, "GerarNfce6", [&] {
        // A bonus sale gets no payment rows. The return leaves just this step: the counter still
        // advances and the sale is still marked.
        if (bonificacao) return;
        // The left joins show whether the prepaid PIX or card movement still exists: the sale line
        // may hold an id whose movement row is gone, and fmp_idpk or fmc_idpk is then null.
        auto& pg = c.Ler(
            "select vfp.*, fmp_idpk, fmc_idpk from venda_forma_pagamento vfp left outer join financeiro_movimento_pix on "
            "fmp_idpk = vfp_antecipado_pix_idpk left outer join financeiro_movimento_cartao on fmc_idpk = "
            "vfp_antecipado_cartao_idpk where vfp.situacao = 'A' and vfp_venda_idpk = :venda order by vfp_idpk desc",
            {{"venda", Id(AVendaIdpk)}});
        // Every active line with its active instalments, then the values to write.
        std::vector<std::map<std::string, Value>> linhasPg;
        // linhasPg, parcelasPg and entrada are parallel: index i is the same payment in each, and
        // in the result of RatearPagamentos. A line skipped in one of them must be skipped in the
        // others.
        std::vector<std::vector<std::map<std::string, Value>>> parcelasPg;
        std::vector<TRateioEntrada> entrada;
        for (pg.First(); !pg.Eof(); pg.Next()) {
          std::map<std::string, Value> l;
          // The rows are copied out first, then the instalments are read for each copy. The
          // lower-case keys are needed by the at() calls below, which throw on a name that isn't
          // there.
          for (int i = 0; i < pg.FieldCount(); ++i) l[Minusculo(pg.Fields(i).Name())] = pg.Fields(i).GetValue();
          linhasPg.push_back(std::move(l));
        }
        for (const auto& l : linhasPg) {
          auto& pa = c.Ler(
              "select vpp_parcela, vpp_dias, vpp_valor, vpp_vencimento from venda_forma_pagamento_parcela where "
              "situacao = 'A' and vpp_venda_forma_pagamento_idpk = :pagamento order by vpp_parcela",
              {{"pagamento", l.at("vfp_idpk")}});
          TRateioEntrada e;
          e.valor = l.at("vfp_forma_pagamento_valor").AsFloat();
          std::vector<std::map<std::string, Value>> ps;
          for (pa.First(); !pa.Eof(); pa.Next()) {
            std::map<std::string, Value> p;
            for (int i = 0; i < pa.FieldCount(); ++i) p[Minusculo(pa.Fields(i).Name())] = pa.Fields(i).GetValue();
            // The amount goes to the apportioning and the whole row to ps, in the same order. That
            // lets instalment k take its new value from parcelas[k] when it is written.
            e.parcelas.push_back(p["vpp_valor"].AsFloat());
            ps.push_back(std::move(p));
          }
          entrada.push_back(std::move(e));
          parcelasPg.push_back(std::move(ps));
        }
        // All the lines are passed in one call, because fitting them to the note's total depends
        // on the whole set and can't be done payment by payment. The result holds one entry per
        // line: its value, its instalments' values and whether to write it.
        const auto valores = RatearPagamentos(h.Num("nof_total_nota"), totalVenda, entrada);
        for (size_t i = 0; i < linhasPg.size(); ++i) {
          // A line marked as not to be written is skipped with its instalments, and before an id
          // is drawn for it.
          if (!valores[i].escrever) continue;
          const auto& l = linhasPg[i];
          // Inside this lambda c is the column name and hides the outer c used for the statements.
          // A column that isn't in the row gives null.
          auto val = [&](const char* c) {
            auto f = l.find(c);
            return f == l.end() ? Value() : f->second;
          };
          TLinha f;
          const std::string fpId = NovoId("nfp_idpk", "nfce_forma_pagamento");
          f.Set("nfp_idpk", Id(fpId));
          f.Set("nfp_nfce_idpk", Id(id));
          f.Set("nfp_forma_pagamento_idpk", val("vfp_forma_pagamento_idpk"));
          f.Set("nfp_forma_pagamento_descricao", val("vfp_forma_pagamento_descricao"));
          f.Set("nfp_forma_pagamento_parcelas", val("vfp_forma_pagamento_parcelas"));
          // Received amount and change are copied from the sale as they are. Only
          // nfp_forma_pagamento_valor and the instalment values come from the apportioning.
          f.Set("nfp_forma_pagamento_valor_recebido", val("vfp_forma_pagamento_valor_recebido").AsFloat());
          f.Set("nfp_forma_pagamento_troco", val("vfp_forma_pagamento_troco").AsFloat());
          f.Set("nfp_classificacao", val("vfp_classificacao").AsInteger());
          f.Set("nfp_financeiro_conta_idpk", val("vfp_financeiro_conta_idpk"));
          f.Set("nfp_vale_credito_idpk", val("vfp_vale_credito_idpk"));
          f.Set("nfp_cobranca_integrada", val("vfp_cobranca_integrada"));
          f.Set("nfp_tipo", val("vfp_tipo"));
          f.Set("nfp_financeiro_banco_pos_idpk", val("vfp_financeiro_banco_pos_idpk"));
          f.Set("nfp_antecipado_status", val("vfp_antecipado_status"));
          f.Set("nfp_fixar_parcelas", val("vfp_fixar_parcelas"));
          f.Set("nfp_condicao_pagamento", val("vfp_condicao_pagamento"));
          // Left unset when empty, unlike the columns above, which copy a null as null.
          if (!val("vfp_condicao_pagamento_idpk").AsString().empty())
            f.Set("nfp_condicao_pagamento_idpk", val("vfp_condicao_pagamento_idpk"));
          // The id comes from the joined movement row, not from the sale line, so an id whose
          // movement is gone is written as 0 instead of being carried over.
          f.Set("nfp_antecipado_cartao_idpk", val("fmc_idpk").IsNull() ? Value(0) : val("fmc_idpk"));
          f.Set("nfp_antecipado_pix_idpk", val("fmp_idpk").IsNull() ? Value(0) : val("fmp_idpk"));
          f.Set("nfp_forma_pagamento_valor", valores[i].valor);
          c.Inserir("nfce_forma_pagamento", f);
          for (size_t k = 0; k < parcelasPg[i].size(); ++k) {
            const auto& p = parcelasPg[i][k];
            TLinha pp;
            // Number, days and due date are the sale's; only the amount is the apportioned one.
            // fpId ties the instalment to the payment row inserted just above, so the payment has
            // to come first.
            pp.Set("npp_idpk", Id(NovoId("npp_idpk", "nfce_forma_pagamento_parcela")));
            pp.Set("npp_nfce_forma_pagamento_idpk", Id(fpId));
            pp.Set("npp_vencimento", p.at("vpp_vencimento"));
            pp.Set("npp_parcela", p.at("vpp_parcela"));
            pp.Set("npp_dias", p.at("vpp_dias"));
            pp.Set("npp_valor", valores[i].parcelas[k]);
            c.Inserir("nfce_forma_pagamento_parcela", pp);
          }
        }
        MarcarEtapa("pagamentos");
      });

      // 7. Counter, then the sale; not under the payments' toast, which would tell the operator the payments failed.
      AvancarContadorNfce(c, numero, ambiente, numero.numero);
      MarcarEtapa("contador");
      // The flag is written in the same transaction as the note, so a rollback can't leave a sale
      // marked as having a note that doesn't exist.
      c.Escrever("update venda set ven_nota_gerada = 'S' where ven_idpk = :venda", {{"venda", Id(AVendaIdpk)}});
      MarcarEtapa("venda");
    });
  } catch (...) {
    // Nothing of the generation stays: the number in memory is the database's again.
    kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
    throw;
  }
  // Reached only when the transaction ended without an exception, as the catch above always throws
  // again.
  ConcluirGeracao(numero.numero, id, chave);
  return id;
}

// ============================================================================ receivable receipt

std::string TDmFiscal::GerarNfceRecebimento(const std::string& ATipoIntegracao, const std::string& ATipoCobranca,
                                            const std::string& ACobrancaIdpk, const std::string& AFormaPgtoIdpk,
                                            const std::string& AContaIdpk, double AValorRecebido) {
  // Same frame as the sale's generation, but the note is made from the arguments: one header, one
  // item, totals, one payment and the counter, with no sale to mark. The log tags don't line up
  // with the sale's: "GerarNfce2" is the items step here and the item clearing there, so a log
  // entry must be read together with the kind of note.
  auto& dm = kv::core::DM();
  const kv::core::TDadosEmpresa empresa = kv::core::Empresa().DadosEmpresa();
  const kv::core::TDadosUsuario usuario = kv::core::Usuario().DadosUsuario();
  const std::string empresaAberta = Trim(usuario.EmpresaAbertaIdpk).empty() ? empresa.Idpk : usuario.EmpresaAbertaIdpk;
  const int ambiente = AmbienteAtual();

  TConsultas c;
  TNovosIds NovoId;
  TLinha h;
  std::string id, chave;
  TNumeroNfce numero;
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      // The amount is checked before a number or an id is drawn. The test for a finite value is
      // needed besides "<= 0", since NaN compares false with everything and would pass the second
      // test alone.
      Etapa(kToastCabecalho, "GerarNfce1", [&] {
        // Fault mended: a receipt note for an impossible amount (none, negative or not a number).
        if (!std::isfinite(AValorRecebido) || AValorRecebido <= 0)
          throw EDmFiscal("Valor recebido inválido para a NFC-e do recebimento.");
        // Read from the stored sequence, as a sale's is: a number in memory left behind by a rolled-back
        // or another issue would be given twice and refused by the authority as a duplicate.
        numero = ProximoNumeroNfce(c, empresa, ambiente);
        id = NovoId("nof_idpk", "nfce");
        chave = kv::core::GerarGuid();
        CabecalhoComum(h, id, chave, ambiente, numero, empresaAberta);
        h.Set("recebimento", "S");
        h.Set("nof_tipo", 2);
        h.Set("nof_origem", 5);
        h.Set("nof_usuario_idpk", Id(usuario.Idpk));
        h.Set("nof_usuario_nome", Cortar(usuario.Nome, 100));
        // The note has one item and no discount, freight or added tax, so the note's total and the
        // products' total are the same amount.
        h.Set("nof_total_nota", AValorRecebido);
        h.Set("nof_total_produtos", AValorRecebido);
        for (const char* t : {"nof_ibpt_total_nacional", "nof_ibpt_total_estadual", "nof_ibpt_total_municipal"}) h.Set(t, 0.0);
        c.Inserir("nfce", h);
        MarcarEtapa("cabecalho");
      });
      Etapa(kToastItens, "GerarNfce2", [&] {
        // One fixed item stands for the receipt: quantity 1 at the received amount, so a receipt
        // of 150.00 has unit value and total 150.00. TImpostosItem isn't used here, so the fiscal
        // codes the item needs are written as constants below.
        TLinha it;
        it.Set("nfi_idpk", Id(NovoId("nfi_idpk", "nfce_item")));
        it.Set("nfi_nfce_idpk", Id(id));
        it.Set("nfi_item", 1);
        it.Set("nfi_produto_nome", "Pagamento de Crediário");
        it.Set("nfi_produto_unidade_sigla", "UN");
        it.Set("nfi_quantidade", 1.0);
        it.Set("nfi_valor_custo", AValorRecebido);
        it.Set("nfi_valor_unitario", AValorRecebido);
        it.Set("nfi_valor_total", AValorRecebido);
        it.Set("nfi_ncm", "00000000");
        it.Set("nfi_cfop_codigo", 5949);
        it.Set("nfi_beneficio_fiscal_codigo", "RS052999");
        it.Set("nfi_simples_csosn", "900");
        it.Set("nfi_icms_cst", "90");
        it.Set("nfi_ibscbs_cst", "410");
        it.Set("nfi_ibscbs_cclasstrib", "410001");
        it.Set("nfi_produto_origem_codigo", 0);
        it.Set("nfi_peso_bruto", 0.0);
        it.Set("nfi_peso_liquido", 0.0);
        it.Set("nfi_volume_qtde", 0);
        it.Set("nfi_pacote_barra_multiplicador", 1.0);
        it.Set("nfi_informacoes_adicionais", "RECEBIMENTO");
        // These columns have no source without a product and are written as null explicitly.
        for (const char* vazio : {"nfi_produto_codigo_interno", "nfi_produto_sku", "nfi_detalhes", "nfi_tributavel_cod_barra",
                                  "nfi_regra_fiscal_idpk", "nfi_produto_cest_codigo", "nfi_produto_cod_barra"})
          it.Set(vazio, Value());
        c.Inserir("nfce_item", it);
        MarcarEtapa("itens");
      });
      Etapa(kToastTotais, "GerarNfce3", [&] {
        TLinha t;
        t.Set("nof_qtde_produtos", 1);
        t.Set("nof_total_desconto", 0.0);
        // The same column lists as in a sale are walked, so the header has the same columns
        // filled; the amounts are 0.0 because the item carries no tax values. Only the header side
        // of each pair is used.
        for (const auto& [item, cab] : kSomasDiretas) t.Set(cab, 0.0);
        for (const auto& [item, cab] : kSomasArredondadas) t.Set(cab, 0.0);
        for (const char* zero : kTotaisZerados) t.Set(zero, 0.0);
        // With no taxes to add, this total is just the received amount rounded to cents.
        t.Set("nof_total_imp_vnftot", R2(AValorRecebido));
        c.Atualizar("nfce", t, "nof_idpk", Id(id));
        MarcarEtapa("totais");
      });
      Etapa(kToastPagamentos, "GerarNfce4", [&] {
        // The payment form supplies the description, classification and integration flag. When it
        // isn't found the step throws, and the header and item already inserted are rolled back
        // with it.
        auto& fp = c.Ler("select fop_idpk, fop_descricao, fop_classificacao, fop_cobranca_integrada from forma_pagamento "
                         "where fop_idpk = :id",
                         {{"id", Id(AFormaPgtoIdpk)}});
        // Fault mended: a note issued with no payment method.
        if (fp.Eof()) throw EDmFiscal("Forma de pagamento " + AFormaPgtoIdpk + " não encontrada.");
        TLinha f;
        f.Set("nfp_idpk", Id(NovoId("nfp_idpk", "nfce_forma_pagamento")));
        f.Set("nfp_nfce_idpk", Id(id));
        f.Set("nfp_forma_pagamento_idpk", Campo(fp, "fop_idpk"));
        f.Set("nfp_forma_pagamento_descricao", Cortar(Txt(fp, "fop_descricao"), 60));
        // Zero instalments, and no instalment rows are written. Received, paid and original
        // amounts are the same figure, which is why the change is 0.
        f.Set("nfp_forma_pagamento_parcelas", 0);
        f.Set("nfp_forma_pagamento_valor_recebido", AValorRecebido);
        f.Set("nfp_forma_pagamento_valor", AValorRecebido);
        f.Set("nfp_fatura_valor_original", AValorRecebido);
        f.Set("nfp_forma_pagamento_troco", 0.0);
        f.Set("nfp_classificacao", sql::Int(fp, "fop_classificacao"));
        f.Set("nfp_financeiro_conta_idpk", Id(AContaIdpk));
        f.Set("nfp_cobranca_integrada", Campo(fp, "fop_cobranca_integrada"));
        f.Set("nfp_tipo", 1);
        // The bank of the card terminal comes from the company's settings, and only for the
        // integration type "pos"; for the others the column stays unset.
        if (ATipoIntegracao == "pos")
          f.Set("nfp_financeiro_banco_pos_idpk", Id(kv::core::Empresa().Configuracoes().BancoPosIdpk));
        // Everything that isn't "cartao" is stored as a PIX charge. A new charge type needs its
        // own branch here, or its id would land in the PIX column.
        if (ATipoCobranca == "cartao") f.Set("nfp_antecipado_cartao_idpk", Id(ACobrancaIdpk));
        else f.Set("nfp_antecipado_pix_idpk", Id(ACobrancaIdpk));
        f.Set("nfp_antecipado_status", 2);
        c.Inserir("nfce_forma_pagamento", f);
        MarcarEtapa("pagamentos");
      });
      // The counter, not under the payment's toast, which would tell the operator the payment failed.
      AvancarContadorNfce(c, numero, ambiente, numero.numero);
      MarcarEtapa("contador");
    });
  } catch (...) {
    kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
    throw;
  }
  // After the transaction, as for a sale: the number, id and key reach memory only once the rows
  // are written.
  ConcluirGeracao(numero.numero, id, chave);
  return id;
}

// ============================================================================ deletion

void TDmFiscal::ExcluirDadosNfce(const std::string& ANfceIdpk) {
  // Deletes a note with its items, payments and instalments in one transaction and, when it held
  // the last number, steps the counter back. Memory is updated only after the transaction has
  // ended.
  auto& dm = kv::core::DM();
  const kv::core::TDadosEmpresa empresa = kv::core::Empresa().DadosEmpresa();
  const int ambiente = AmbienteAtual();
  const Value id = Id(ANfceIdpk);
  // An id that converts to null ends the call quietly: no transaction, no message, nothing
  // changed.
  if (id.IsNull()) return;
  TConsultas c;
  // -1 means the sequence wasn't read in this call; the last line tests for it before touching the
  // number in memory.
  int ultimo = -1;
  bool existia = false;
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      // Status and numbering are read inside the transaction that deletes, so the refusal below is
      // decided on the row about to go.
      auto& cab = c.Escrever("select nof_numero, nof_serie, nof_ambiente, nof_status from nfce where nof_idpk = :id",
                             {{"id", id}});
      existia = !cab.Eof();
      if (existia) {
        const long long status = sql::Int(cab, "nof_status");
        // An authorised or cancelled NFC-e is a legal record: it is never deleted here.
        if (status == 3 || status == 4)
          throw EDmFiscal("A NFC-e " + ANfceIdpk + " já foi autorizada e não pode ser excluída.");
      }
      // Copied out before the deletes, because the comparison with the sequence comes after the
      // row is gone. The zeros for a missing row aren't used, as the method returns before that
      // comparison.
      const int numeroExcluido = existia ? static_cast<int>(sql::Int(cab, "nof_numero")) : 0;
      const int serieExcluida = existia ? static_cast<int>(sql::Int(cab, "nof_serie")) : 0;
      const int ambienteExcluido = existia ? static_cast<int>(sql::Int(cab, "nof_ambiente")) : 0;
      // The deletes go from the innermost rows outwards: instalments are found through their
      // payments, so they must go before them, and the header goes last.
      c.Escrever("delete from nfce_forma_pagamento_parcela where npp_nfce_forma_pagamento_idpk in (select nfp_idpk from "
                 "nfce_forma_pagamento where nfp_nfce_idpk = :id)",
                 {{"id", id}});
      c.Escrever("delete from nfce_forma_pagamento where nfp_nfce_idpk = :id", {{"id", id}});
      c.Escrever("delete from nfce_item where nfi_nfce_idpk = :id", {{"id", id}});
      c.Escrever("delete from nfce where nof_idpk = :id", {{"id", id}});
      // Even without a header, rows left under this id have been deleted by now. The return ends
      // the lambda normally, so those deletes stand, and the counter isn't touched.
      if (!existia) return;
      // The number goes back only when it was the last one used; any other deletion leaves a gap.
      const TNumeroNfce seq = LerSequenciaNfce(c, empresa, ambiente);
      // All three must match, since a series or environment has its own numbering. With 120 as the
      // last number, deleting 120 puts the counter at 119; deleting 118 leaves it at 120, because
      // stepping back would give 119 and 120 out again.
      if (serieExcluida == seq.serie && ambienteExcluido == ambiente && numeroExcluido == seq.numero) {
        AvancarContadorNfce(c, seq, ambiente, numeroExcluido - 1);
      }
      // Read again after the possible step back, so memory receives the stored value and not one
      // worked out here.
      ultimo = LerSequenciaNfce(c, empresa, ambiente).numero;
    });
  } catch (...) {
    // This also runs when the status refuses the deletion: the sequence in memory is loaded again
    // from the database before the exception goes on to the caller.
    kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
    throw;
  }
  if (existia && ultimo >= 0) kv::core::Empresa().DefinirNumeroUltimaNfce(ultimo);
}

}  // namespace kv::nfce
