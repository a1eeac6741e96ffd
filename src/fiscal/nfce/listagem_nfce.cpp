#include "fiscal/nfce/listagem_nfce.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/db/consulta_mantida.h"
#include "core/db/db_error.h"
#include "core/db/exec_in_transaction.h"
#include "core/db/texto_busca.h"
#include "core/db/update_db.h"
#include "core/formatacao.h"
#include "sale/consulta_cadastro.h"

namespace kv::nfce {

namespace {

std::unique_ptr<db::Query> Abrir(sale::ContextoVenda& ctx, const std::string& sql, const TCondicaoNfce& c,
                                 std::vector<std::string>* planos) {
  auto q = std::make_unique<db::Query>(*ctx.Leitura);
  q->SetSQL(sql);
  if (planos) planos->push_back(db::StatementPlan(*ctx.Leitura, q->SQL()));
  for (const auto& [nome, valor] : c.Params) q->ParamByName(nome).SetValue(valor);
  q->Open();
  return q;
}

// The statements every opening runs (the page's and the boxes'), each kept read and prepared on this
// thread between openings: reading the text again for its parameters and names, and making the
// query, cost about as much as the engine's work on a short page. A connection closed since (or
// another one) gets a query of its own.
enum class Mantida { Pagina, Totais };

db::Query& AbrirMantida(Mantida qual, sale::ContextoVenda& ctx, const std::string& sql, const TCondicaoNfce& c,
                        std::vector<std::string>* planos) {
  thread_local db::TConsultaMantida mantidas[2];
  db::Query& q = mantidas[static_cast<int>(qual)].Em(*ctx.Leitura, sql);
  if (planos) planos->push_back(db::StatementPlan(*ctx.Leitura, q.SQL()));
  for (const auto& [nome, valor] : c.Params) q.ParamByName(nome).SetValue(valor);
  q.Open();
  return q;
}

// A whole number other than 0 that the search text reads as, or 0.
// The note number a search asks for, 0 when it is none. A number past what the number column holds
// would make the engine refuse the statement: it is no note number, and the names are searched.
long long NumeroBusca(const QString& busca) {
  bool ok = false;
  const long long n = busca.trimmed().toLongLong(&ok);
  return ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? n : 0;
}

}  // namespace

const QStringList& NomesStatusNfce() {
  static const QStringList n = {QStringLiteral("Todas"),     QStringLiteral("Aguardando"), QStringLiteral("Incorreta"),
                                QStringLiteral("Emitida"),   QStringLiteral("Cancelada"),  QStringLiteral("Rejeitada"),
                                QStringLiteral("Estornada")};
  return n;
}

QString TagStatusNfce(int status) {
  if (status >= 1 && status <= 6) return NomesStatusNfce()[status].toUpper();
  return QStringLiteral("FINALIZADA");
}

const QStringList& TFiltroNfce::NomesSincronizacao() {
  static const QStringList n = {QStringLiteral("Todas"), QStringLiteral("Sincronizada"), QStringLiteral("Pendente"),
                                QStringLiteral("Com Erro")};
  return n;
}

void TFiltroNfce::PeriodoPadrao(const QDate& hoje) {
  De = hoje.addMonths(-1);
  Ate = hoje;
}

TCondicaoNfce TFiltroNfce::Condicao(bool comStatus) const {
  TCondicaoNfce c;
  if (De.isValid() && Ate.isValid()) {
    c.E("(nof_data_emissao between :de and :ate)");
    c.Params.push_back({"de", db::Value(De)});
    c.Params.push_back({"ate", db::Value(Ate)});
  }
  switch (Sincronizacao) {
    case 1: c.E("(sincronizacao = 0)"); break;
    case 2: c.E("(sincronizacao = 1)"); break;
    case 3: c.E("(erro_sincronizacao <> '')"); break;
    default: break;
  }
  if (!VendedorIdpk.isEmpty()) {
    c.E("(nof_vendedor_idpk = :vendedor)");
    c.Params.push_back({"vendedor", sale::IdInteiro(VendedorIdpk)});
  }
  if (comStatus && Status >= 1 && Status <= 6) {
    c.E("(nof_status = :status)");
    c.Params.push_back({"status", db::Value(Status)});
  }
  return c;
}

core::Json TFiltroNfce::ParaJson() const {
  // The conditions as text, for a reader of the file; loading rebuilds them from the choices below.
  QStringList where;
  if (Sincronizacao == 1) where << QStringLiteral("(sincronizacao = 0)");
  if (Sincronizacao == 2) where << QStringLiteral("(sincronizacao = 1)");
  if (Sincronizacao == 3) where << QStringLiteral("(erro_sincronizacao <> '')");
  if (!VendedorIdpk.isEmpty()) where << QStringLiteral("(nof_vendedor_idpk = %1)").arg(VendedorIdpk.toLongLong());
  if (Status >= 1 && Status <= 6) where << QStringLiteral("(nof_status = %1)").arg(Status);
  core::Json j = core::Json::object();
  j["where"] = where.join(QStringLiteral(" and ")).toStdString();
  j["order_by"] = "";
  j["cbbStatus"] = Status;
  j["cbbSincronizacao"] = Sincronizacao;
  if (VendedorIdpk.isEmpty())
    j["cbbVendedor"] = nullptr;
  else
    j["cbbVendedor"] = {{"usu_idpk", VendedorIdpk.toLongLong()}, {"usu_nome", VendedorNome.toStdString()}};
  return j;
}

void TFiltroNfce::LerJson(const core::Json& j, const std::vector<TVendedorFiltro>& vendedores) {
  if (!j.is_object()) return;
  const auto indice = [&](const char* chave, int maximo) {
    auto it = j.find(chave);
    if (it == j.end() || !it->is_number_integer()) return 0;
    const auto v = it->get<long long>();
    return v >= 0 && v <= maximo ? static_cast<int>(v) : 0;
  };
  Status = indice("cbbStatus", 6);
  Sincronizacao = indice("cbbSincronizacao", 3);
  VendedorIdpk.clear();
  VendedorNome.clear();
  auto v = j.find("cbbVendedor");
  if (v != j.end() && v->is_object()) {
    auto id = v->find("usu_idpk");
    QString idTexto;
    if (id != v->end() && id->is_number_integer()) idTexto = QString::number(id->get<long long>());
    else if (id != v->end() && id->is_string()) idTexto = QString::fromStdString(id->get<std::string>()).trimmed();
    for (const auto& s : vendedores)
      if (!idTexto.isEmpty() && s.Idpk == idTexto) {
        VendedorIdpk = s.Idpk;
        VendedorNome = s.Nome;
      }
  }
}

QString TDadosNfce::TextoNumero() const {
  return QString::fromStdString(core::CompletarTexto(NumeroNfce.toStdString(), 7, "E", "0"));
}

QString TDadosNfce::TextoSerie() const {
  return QString::fromStdString(core::CompletarTexto(SerieNfce.toStdString(), 3, "E", "0"));
}

std::vector<TVendedorFiltro> TListagemNfce::Vendedores() {
  std::vector<TVendedorFiltro> r;
  auto q = ctx_.Ler("select usu_idpk, usu_nome from usuario left outer join usuario_empresa on use_usuario_idpk = usu_idpk "
                    "where use_empresa_idpk = :empresa order by usu_nome",
                    {{"empresa", sale::IdOuNulo(sessao_.EmpresaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.push_back({sale::Texto(*q, "usu_idpk"), sale::Texto(*q, "usu_nome")});
  return r;
}

TCondicaoNfce TListagemNfce::Base(const TFiltroNfce& filtro, bool comStatus) const {
  TCondicaoNfce c;
  c.Sql = "(nof_empresa_idpk = :empresa)";
  c.Params.push_back({"empresa", sale::IdOuNulo(sessao_.EmpresaIdpk)});
  if (sessao_.SomenteProprias) {
    c.E("(nof_usuario_idpk = :usuario or nof_usuario_idpk is null)");
    c.Params.push_back({"usuario", sale::IdOuNulo(sessao_.UsuarioIdpk)});
  }
  const TCondicaoNfce f = filtro.Condicao(comStatus);
  c.Sql += f.Sql;
  c.Params.insert(c.Params.end(), f.Params.begin(), f.Params.end());
  return c;
}

namespace {

constexpr const char* kColunasPagina =
    "nof_idpk, nof_tipo, nof_origem_id, nof_qrcode_link, nof_data_emissao, nof_hora_emissao, nof_numero, nof_serie, "
    "nof_total_nota, nof_dest_razao_social, nof_dest_cnpj_cpf, sincronizacao, erro_sincronizacao, nof_status";
constexpr const char* kOrdem = " order by sincronizacao desc, nof_data_emissao desc, nof_hora_emissao desc, nof_idpk desc";

// The NFC-e of `estado` under `c`, in the list's order (`ordem`), `primeiro` from `salto` on (SQL
// expressions); walking `indice` in that order when one is named.
std::string Grupo(const TCondicaoNfce& c, const std::string& estado, const std::string& primeiro, const std::string& salto,
                  const char* indice = nullptr, const char* ordem = kOrdem) {
  return "select * from (select first (" + primeiro + ") skip (" + salto + ") " + kColunasPagina + " from nfce where " + c.Sql +
         " and " + estado + (indice ? std::string(" plan (nfce order ") + indice + ")" : "") + ordem + ")";
}

// "HH:mm:ss", written by hand: a formatted toString reads its pattern again on every row, and a
// printf its format.
QString Hora(const QTime& t) {
  const int h = t.hour(), m = t.minute(), s = t.second();
  const QChar texto[8] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                          QChar(u'0' + m % 10), QChar(u':'), QChar(u'0' + s / 10), QChar(u'0' + s % 10)};
  return QString(texto, 8);
}

// The page's columns, by their place in kColunasPagina.
void LerLinhas(db::Query& q, std::vector<TDadosNfce>& r) {
  db::Field &fId = q.Fields(0), &fTipo = q.Fields(1), &fOrigem = q.Fields(2), &fLink = q.Fields(3), &fData = q.Fields(4),
            &fHora = q.Fields(5), &fNumero = q.Fields(6), &fSerie = q.Fields(7), &fValor = q.Fields(8), &fRazao = q.Fields(9),
            &fDocumento = q.Fields(10), &fSinc = q.Fields(11), &fErro = q.Fields(12), &fStatus = q.Fields(13);
  for (q.First(); !q.Eof(); q.Next()) {
    TDadosNfce d;
    d.NfceIdpk = sale::Texto(fId);
    d.VendaIdpk = sale::Texto(fOrigem);
    d.LinkNfce = sale::Texto(fLink);
    d.NfceRecebimento = fTipo.AsInteger() == 2;
    d.Data = fData.AsDate();
    d.Hora = fHora.IsNull() ? QString() : Hora(fHora.AsTime());
    d.NumeroNfce = sale::Texto(fNumero);
    d.SerieNfce = sale::Texto(fSerie);
    d.Valor = fValor.AsFloat();
    d.Destinatario = sale::Texto(fRazao);
    if (d.Destinatario.isEmpty()) {
      const std::string documento = QString::fromStdString(fDocumento.AsString()).trimmed().toStdString();
      d.Destinatario = documento.empty() ? QStringLiteral("Consumidor não informado")
                                         : QString::fromStdString(core::FormatarCpfCnpj(documento));
    }
    d.Pendente = fSinc.AsInteger() == 1;
    d.Adiante = !fSinc.IsNull() && fSinc.AsInteger() >= 1;
    d.ErroSincronizacao = sale::Texto(fErro);
    d.Status = fStatus.AsInteger();
    r.push_back(std::move(d));
  }
}

}  // namespace

std::vector<TDadosNfce> TListagemNfce::BuscarPaginaNfce(const TFiltroNfce& filtro, int pular, int quantidade,
                                                        const QString& buscaInformada) {
  // Cut to the wider of the two names it is looked for in.
  constexpr int kLargura = 250;
  // The number is read from the trimmed text; the names are looked for with the text as typed.
  const QString busca = db::TextoBusca(buscaInformada, kLargura);
  TCondicaoNfce c = Base(filtro, true);
  quantidade = std::max(0, quantidade);
  pular = std::max(0, pular);
  const long long numero = NumeroBusca(busca);
  if (numero != 0) {
    c.E("(nof_numero = :numero)");
    c.Params.push_back({"numero", db::Value(numero)});
  } else if (!busca.isEmpty()) {
    c.E("(lower(nof_dest_razao_social collate unicode_ci_ai) like " + db::ParametroBusca("padrao", kLargura) + " or "
        "lower(nof_dest_nome_fantasia collate unicode_ci_ai) like " + db::ParametroBusca("padrao", kLargura) + ")");
    const std::string palavra = QString::fromStdString(core::RemoverAcentos(busca.toStdString())).toLower().toStdString();
    c.Params.push_back({"padrao", db::Value("%" + palavra + "%")});
  }
  const auto valores = [&](int primeiro, int salto) {
    TCondicaoNfce v = c;
    v.Params.push_back({"primeiro", db::Value(primeiro)});
    v.Params.push_back({"salto", db::Value(salto)});
    return v;
  };
  std::vector<TDadosNfce> r;
  r.reserve(quantidade);
  // The list's order is the state descending: a state above 1 (none the program writes) comes before
  // the waiting ones, walked on its own.
  // Waiting to send first, then those sent, each newest first: each state's NFC-e are walked through
  // the company's index in the list's order from the period's end, so a page reads about the rows it
  // shows whatever the years and the old NFC-e still waiting. The sent ones skip what the waiting ones
  // of the period took (counted only beyond the first page) and come a page at most; the page is the
  // first of both.
  // The first page leaves the count out of its text: the engine opens a count in the skip even when
  // it is not wanted, and that doubled what the list's opening cost.
  const std::string acima = "(select count(*) from nfce where " + c.Sql + " and sincronizacao >= 2)";
  const std::string pendentes = "(select count(*) from nfce where " + c.Sql + " and sincronizacao >= 1)";
  // Each state's walk comes in the list's order and the engine reads a union's parts in turn, so the
  // page is the first rows of both as they come, the sent ones read only as far as the page needs:
  // no sort of every row both walks bring (which cost the page about twice what reading the walks
  // costs). The waiting ones are still put first here, whatever order the parts came in.
  const auto primeiros = [&](const char* indice) {
    db::Query& q = AbrirMantida(
        Mantida::Pagina, ctx_,
        "select first (:primeiro) * from (" + Grupo(c, "sincronizacao >= 2", ":primeiro", ":salto", indice) + " union all " +
            Grupo(c, "sincronizacao = 1", ":primeiro", pular == 0 ? "0" : "maxvalue(0, :salto - " + acima + ")", indice) +
            " union all " +
            Grupo(c, "sincronizacao = 0", ":primeiro", pular == 0 ? "0" : "maxvalue(0, :salto - " + pendentes + ")", indice) +
            ")",
        valores(quantidade, pular), Planos);
    LerLinhas(q, r);
    const auto fimAdiante = std::stable_partition(r.begin(), r.end(), [](const TDadosNfce& d) { return d.Adiante; });
    std::stable_partition(r.begin(), fimAdiante, [](const TDadosNfce& d) { return !d.Pendente; });
    if (static_cast<int>(r.size()) > quantidade) r.resize(quantidade);
  };
  // Under the opening's conditions alone (the company and the period) the walk is named: the engine
  // would otherwise also read the period's entries of the date index to skip the rows the walk passes
  // anyway.
  db::LerPeloIndice(!sessao_.SomenteProprias && filtro.Status == 0 && filtro.Sincronizacao == 0 &&
                        filtro.VendedorIdpk.isEmpty() && busca.isEmpty(),
                    "IDX_NOF_EMP_ORDEM", primeiros, [&] { r.clear(); });
  if (static_cast<int>(r.size()) >= quantidade) return r;
  // Past the sent ones, the NFC-e of a state below 0 or none (none the program writes), read only at
  // the list's end: after the page's NFC-e, or after all the others. Found through the state's own index
  // and sorted (an expression in the order keeps the engine from walking the company's NFC-e).
  int salto = 0;
  if (r.empty() && pular > 0) {
    auto n = Abrir(ctx_, "select count(*) from nfce where " + c.Sql + " and sincronizacao >= 0", c, nullptr);
    salto = std::max(0, pular - n->Fields(0).AsInteger());
  }
  auto q = Abrir(ctx_,
                 Grupo(c, "(sincronizacao is null or sincronizacao < 0)", ":primeiro", ":salto", nullptr,
                       " order by sincronizacao + 0 desc, nof_data_emissao desc, nof_hora_emissao desc, nof_idpk desc"),
                 valores(quantidade - static_cast<int>(r.size()), salto), Planos);
  LerLinhas(*q, r);
  return r;
}

TAberturaNfce TListagemNfce::AbrirNfce(const TFiltroNfce& filtro, int pular, int quantidade, const QString& busca,
                                       bool totais) {
  // One read transaction for the boxes and the page: an opening starts and ends one, not one for
  // each statement.
  TAberturaNfce a;
  db::ExecInTransaction(ctx_.Leitura->DefaultTransaction(), [&] {
    if (totais) a.Totais = ListarTotalizadores(filtro);
    a.Pagina = BuscarPaginaNfce(filtro, pular, quantidade, busca);
  });
  return a;
}

TTotalizadoresNfce TListagemNfce::TotaisDosDias(const TFiltroNfce& filtro) {
  TCondicaoNfce c;
  c.Params = {{"empresa", sale::IdOuNulo(sessao_.EmpresaIdpk)}, {"de", db::Value(filtro.De)}, {"ate", db::Value(filtro.Ate)}};
  db::Query& q = AbrirMantida(Mantida::Totais, ctx_,
                 "select sum(ntd_qtde), sum(ntd_valor), sum(ntd_aguardando_qtde), sum(ntd_aguardando_valor), "
                 "sum(ntd_incorreta_qtde), sum(ntd_incorreta_valor), sum(ntd_emitida_qtde), sum(ntd_emitida_valor), "
                 "sum(ntd_cancelada_qtde), sum(ntd_cancelada_valor), sum(ntd_rejeitada_qtde), sum(ntd_rejeitada_valor), "
                 "sum(ntd_estornada_qtde), sum(ntd_estornada_valor) from nfce_total_dia where ntd_empresa_idpk = :empresa "
                 "and ntd_data between :de and :ate",
                 c, Planos);
  TTotalizadoresNfce t{};
  for (int i = 0; i < 7; ++i) {
    const db::Field &n = q.Fields(2 * i), &v = q.Fields(2 * i + 1);
    t[i] = {n.IsNull() ? 0 : n.AsInteger(), v.IsNull() ? 0 : v.AsFloat()};
  }
  return t;
}

TTotalizadoresNfce TListagemNfce::ListarTotalizadores(const TFiltroNfce& filtro) {
  // Only the company and the period: the figures kept per issue day.
  if (!sessao_.SomenteProprias && filtro.Sincronizacao == 0 && filtro.VendedorIdpk.isEmpty() && filtro.De.isValid() &&
      filtro.Ate.isValid())
    return TotaisDosDias(filtro);
  const TCondicaoNfce c = Base(filtro, false);
  auto q = Abrir(ctx_,
                 "select nof_status, sum(nof_total_nota) as valor_total, count(*) as qtde_registros from nfce where " +
                     c.Sql + " group by nof_status",
                 c, Planos);
  TTotalizadoresNfce t{};
  for (q->First(); !q->Eof(); q->Next()) {
    const int status = q->FieldByName("nof_status").AsInteger();
    const int qtde = q->FieldByName("qtde_registros").AsInteger();
    const double valor = q->FieldByName("valor_total").AsFloat();
    t[0].Quantidade += qtde;
    t[0].Valor += valor;
    if (status >= 1 && status <= 6) t[status] = {qtde, valor};
  }
  return t;
}

}  // namespace kv::nfce
