#include "fiscal/nfce/listagem_nfce.h"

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

// A whole number other than 0 that the search text reads as, or 0.
long long NumeroBusca(const QString& busca) {
  bool ok = false;
  const long long n = busca.trimmed().toLongLong(&ok);
  return ok ? n : 0;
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
  // "where" and "order_by" describe the choice for a reader of the file; loading ignores them.
  QStringList where;
  if (Sincronizacao >= 1 && Sincronizacao <= 3)
    where << QStringLiteral("sincronizacao: ") + NomesSincronizacao()[Sincronizacao];
  if (!VendedorIdpk.isEmpty()) where << QStringLiteral("vendedor: ") + VendedorIdpk;
  if (Status >= 1 && Status <= 6) where << QStringLiteral("status: ") + NomesStatusNfce()[Status];
  core::Json j = core::Json::object();
  j["where"] = where.join(QStringLiteral("; ")).toStdString();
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

std::vector<TDadosNfce> TListagemNfce::BuscarPaginaNfce(const TFiltroNfce& filtro, int pular, int quantidade,
                                                        const QString& busca) {
  TCondicaoNfce c = Base(filtro, true);
  c.Params.push_back({"primeiro", db::Value(quantidade)});
  c.Params.push_back({"salto", db::Value(pular)});
  if (const long long numero = NumeroBusca(busca); numero != 0) {
    c.E("(nof_numero = :numero)");
    c.Params.push_back({"numero", db::Value(numero)});
  } else if (!busca.isEmpty()) {
    c.E("(lower(nof_dest_razao_social collate unicode_ci_ai) like :padrao escape '\\' or "
        "lower(nof_dest_nome_fantasia collate unicode_ci_ai) like :padrao escape '\\')");
    const std::string palavra = QString::fromStdString(core::RemoverAcentos(busca.toStdString())).toLower().toStdString();
    c.Params.push_back({"padrao", db::Value(sale::PadraoContem(palavra))});
  }
  auto q = Abrir(ctx_,
                 "select first (:primeiro) skip (:salto) nof_idpk, nof_tipo, nof_origem_id, nof_qrcode_link, "
                 "nof_data_emissao, nof_hora_emissao, nof_numero, nof_serie, nof_total_nota, nof_dest_razao_social, "
                 "nof_dest_cnpj_cpf, sincronizacao, erro_sincronizacao, nof_status from nfce where " +
                     c.Sql + " order by sincronizacao desc, nof_data_emissao desc, nof_hora_emissao desc, nof_idpk desc",
                 c, Planos);
  std::vector<TDadosNfce> r;
  r.reserve(q->RecordCount());
  for (q->First(); !q->Eof(); q->Next()) {
    TDadosNfce d;
    d.NfceIdpk = sale::Texto(*q, "nof_idpk");
    d.VendaIdpk = sale::Texto(*q, "nof_origem_id");
    d.LinkNfce = sale::Texto(*q, "nof_qrcode_link");
    d.NfceRecebimento = q->FieldByName("nof_tipo").AsInteger() == 2;
    d.Data = q->FieldByName("nof_data_emissao").AsDate();
    const QTime hora = q->FieldByName("nof_hora_emissao").AsTime();
    d.Hora = q->FieldByName("nof_hora_emissao").IsNull() ? QString() : hora.toString(QStringLiteral("HH:mm:ss"));
    d.NumeroNfce = sale::Texto(*q, "nof_numero");
    d.SerieNfce = sale::Texto(*q, "nof_serie");
    d.Valor = q->FieldByName("nof_total_nota").AsFloat();
    d.Destinatario = sale::Texto(*q, "nof_dest_razao_social");
    const QString documento = sale::Texto(*q, "nof_dest_cnpj_cpf").trimmed();
    if (d.Destinatario.isEmpty() && !documento.isEmpty())
      d.Destinatario = QString::fromStdString(core::FormatarCpfCnpj(documento.toStdString()));
    else if (d.Destinatario.isEmpty())
      d.Destinatario = QStringLiteral("Consumidor não informado");
    d.Pendente = q->FieldByName("sincronizacao").AsInteger() == 1;
    d.ErroSincronizacao = sale::Texto(*q, "erro_sincronizacao");
    d.Status = q->FieldByName("nof_status").AsInteger();
    r.push_back(std::move(d));
  }
  return r;
}

TTotalizadoresNfce TListagemNfce::TotaisDosDias(const TFiltroNfce& filtro) {
  TCondicaoNfce c;
  c.Params = {{"empresa", sale::IdOuNulo(sessao_.EmpresaIdpk)}, {"de", db::Value(filtro.De)}, {"ate", db::Value(filtro.Ate)}};
  auto q = Abrir(ctx_,
                 "select sum(ntd_qtde), sum(ntd_valor), sum(ntd_aguardando_qtde), sum(ntd_aguardando_valor), "
                 "sum(ntd_incorreta_qtde), sum(ntd_incorreta_valor), sum(ntd_emitida_qtde), sum(ntd_emitida_valor), "
                 "sum(ntd_cancelada_qtde), sum(ntd_cancelada_valor), sum(ntd_rejeitada_qtde), sum(ntd_rejeitada_valor), "
                 "sum(ntd_estornada_qtde), sum(ntd_estornada_valor) from nfce_total_dia where ntd_empresa_idpk = :empresa "
                 "and ntd_data between :de and :ate",
                 c, Planos);
  TTotalizadoresNfce t{};
  for (int i = 0; i < 7; ++i) {
    const db::Field &n = q->Fields(2 * i), &v = q->Fields(2 * i + 1);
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
