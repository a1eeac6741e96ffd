#include "backoffice/vale_credito.h"

#include "backoffice/devolucao.h"
#include "backoffice/lista_base.h"
#include "core/db/update_db.h"
#include "core/formatacao.h"
#include "core/valor_monetario.h"
#include "sale/arredondamento.h"

#include <map>

namespace kv::backoffice {

using sale::IdOuNulo;
using sale::Texto;
using sale::TextoOuNulo;

QString SalvarValeCredito(sale::ContextoVenda& ctx, const QString& clienteIdpk, const QString& valorTexto,
                          const QString& descricao) {
  // The field's own text ("1.500,00") and a plain one with more decimals ("1,239") both read as money;
  // the stored value keeps cents only.
  const double valor = sale::Arredondar2(core::ConverterMoedaParaFloat(valorTexto.trimmed().toStdString()));
  // An amount beyond what the money column holds would overflow the insert: refused like a missing one.
  if (!(valor > 0) || valor * 100 > double(core::kValorMaximoCentavos))
    throw EValeCredito("Informe um valor de crédito!");
  const QString id = sale::NovoGuid();
  ctx.ExecInTransaction([&] {
    const QDateTime agora = ctx.Agora();
    ctx.Escrever(
        "insert into vale_credito (sincronizacao, metodo_sincronizacao, vac_idpk, vac_empresa_idpk, vac_excluido, "
        "vac_cliente_idpk, vac_data_insercao, vac_codigo, vac_status, vac_valor, vac_valor_utilizado, vac_observacao, "
        "vac_usuario_idpk, vac_usuario) values (1, 1, :id, :empresa, 'N', :cliente, :agora, :codigo, 1, :valor, 0, :obs, "
        ":usuario, :usuario_nome)",
        {{"id", db::Value(id)},
         {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)},
         {"cliente", IdOuNulo(clienteIdpk)},
         {"agora", db::Value(agora)},
         {"codigo", db::Value(TServicoDevolucao::GerarCodigoVale(ctx, agora))},
         {"valor", db::Value(valor)},
         {"obs", db::Value(descricao.left(2000))},
         {"usuario", IdOuNulo(ctx.Sessao.UsuarioIdpk)},
         {"usuario_nome", TextoOuNulo(ctx.Sessao.UsuarioNome.left(60))}});
  });
  return id;
}

void EditarValeCredito(sale::ContextoVenda& ctx, const QString& valeIdpk, const QString& descricao) {
  ctx.ExecInTransaction([&] {
    ctx.Escrever(
        "update vale_credito set metodo_sincronizacao = case when metodo_sincronizacao = 0 then 2 else "
        "metodo_sincronizacao end, sincronizacao = 1, erro_sincronizacao = null, vac_observacao = :obs where "
        "vac_idpk = :id and vac_empresa_idpk = :empresa",
        {{"obs", db::Value(descricao.left(2000))},
         {"id", db::Value(valeIdpk)},
         {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  });
}

namespace {

// What the counter's own payment lines not yet sent use of each voucher (the server's count does not
// hold them until the next download), as the voucher picker counts them. Read from the unsent sales
// of the company, which are few, not from every payment line ever made.
std::map<QString, double> UsoLocalVales(sale::ContextoVenda& ctx) {
  auto q = ctx.Ler(
      "select vfp_vale_credito_idpk, sum(vfp_forma_pagamento_valor) as usado from venda join venda_forma_pagamento "
      "vfp on vfp.vfp_venda_idpk = ven_idpk where venda.sincronizacao = 1 and ven_empresa_idpk = :empresa and "
      "vfp.situacao = 'A' and vfp_vale_credito_idpk is not null group by vfp_vale_credito_idpk",
      {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  std::map<QString, double> r;
  for (q->First(); !q->Eof(); q->Next()) r[Texto(*q, "vfp_vale_credito_idpk").trimmed()] = q->FieldByName("usado").AsFloat();
  return r;
}

}  // namespace

std::vector<TValeInfo> ConsultarVales(sale::ContextoVenda& ctx, const QString& busca, int pular, int quantos,
                                                  std::vector<std::string>* planos, const QString& usuarioIdpk) {
  TCondicaoSql c;
  // Cut to the widest column searched (the note); a code is compared whole, one past the code's width.
  constexpr int kLargura = 2000, kLarguraCodigo = 14;
  const QString t = db::TextoBusca(busca.trimmed(), kLargura);
  const QString documento = QString::fromStdString(core::LimparCpfCnpj(t.toStdString()));
  const bool porDocumento = documento.size() == 11 || documento.size() == 14;
  const std::vector<std::pair<std::string, db::Value>> valorDocumento = {{"documento", db::Value(documento)}};
  if (!usuarioIdpk.isEmpty())
    c.E("(coalesce(vac_usuario_idpk, :usuario) = :usuario)", {{"usuario", IdOuNulo(usuarioIdpk)}});
  if (!t.isEmpty() && t.toStdString().find_first_not_of("0123456789") == std::string::npos) {
    if (porDocumento)
      c.E("((vac_codigo = " + db::ParametroBusca("codigo", kLarguraCodigo) + ") or (pes_cnpj_cpf starting with :documento))",
          {{"codigo", db::Value(db::TextoIgual(t, kLarguraCodigo))}, {"documento", db::Value(documento)}});
    else
      c.E("vac_codigo = " + db::ParametroBusca("codigo", kLarguraCodigo), {{"codigo", db::Value(db::TextoIgual(t, kLarguraCodigo))}});
  } else if (!t.isEmpty()) {
    TCondicaoSql texto = CondicaoBuscaTexto({"pes_nome_fantasia", "pes_nome_razaosocial", "vac_observacao"}, t, "busca", kLargura);
    if (porDocumento) texto.Juntar(TCondicaoSql{"pes_cnpj_cpf starting with :documento", valorDocumento}, " or ");
    c.E("(" + texto.sql + ")", texto.parametros);
  }
  db::Query q(*ctx.Leitura);
  q.SetSQL(SqlPagina(pular, quantos) +
           "vac_idpk, vac_codigo, vac_valor, vac_valor_utilizado, vac_status, vac_observacao, vac_data_insercao, "
           "vale_credito.sincronizacao, vale_credito.metodo_sincronizacao, vale_credito.erro_sincronizacao, "
           "pes_nome_razaosocial from vale_credito left outer join cliente on cli_idpk "
           "= vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk where vac_empresa_idpk = :empresa "
           "and vac_excluido = 'N'" +
           c.ComoE() + " order by vac_data_insercao desc, vac_idpk desc");
  if (planos) planos->push_back(db::StatementPlan(*ctx.Leitura, q.SQL()));
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk));
  VincularCondicao(q, c);
  q.Open();
  std::vector<TValeInfo> r;
  const std::map<QString, double> local = q.Eof() ? std::map<QString, double>() : UsoLocalVales(ctx);
  for (q.First(); !q.Eof(); q.Next()) {
    TValeInfo d;
    d.Idpk = Texto(q, "vac_idpk");
    d.Codigo = Texto(q, "vac_codigo");
    d.ClienteNome = Texto(q, "pes_nome_razaosocial");
    d.Observacao = Texto(q, "vac_observacao");
    d.DataInsercao = q.FieldByName("vac_data_insercao").AsDate();
    d.Valor = q.FieldByName("vac_valor").AsFloat();
    // Fault mended (wrong figure): vac_valor_utilizado is the server's count, so a voucher spent at this
    // counter would still show its old balance until the next sync; this counter's unsent uses are added.
    const auto usoLocal = local.find(d.Idpk.trimmed());
    d.ValorUtilizado = sale::Arredondar2(q.FieldByName("vac_valor_utilizado").AsFloat() +
                                    (usoLocal == local.end() ? 0.0 : usoLocal->second));
    d.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    d.MetodoSincronizacao = q.FieldByName("metodo_sincronizacao").AsInteger();
    d.ErroSincronizacao = Texto(q, "erro_sincronizacao");
    // Fault mended (wrong result): a voucher whose whole value is already spent, here or on the server,
    // keeps status 1 until the server's next answer, and would show "DISPONÍVEL" as if it could be used again.
    const bool usado = q.FieldByName("vac_status").AsInteger() == 2 ||
                       (d.Valor > 0 && core::ParaCentavos(d.ValorUtilizado) >= core::ParaCentavos(d.Valor));
    d.Status = usado ? QStringLiteral("UTILIZADO") : QStringLiteral("DISPONÍVEL");
    r.push_back(d);
  }
  return r;
}

void ExcluirValeCredito(sale::ContextoVenda& ctx, const QString& valeIdpk) {
  ctx.ExecInTransaction([&] {
    // Known to the server (0, or 2 already): an update; never uploaded (1): still an insert. A voucher
    // already marked 2 stays 2: marked 1 it went up again as a new voucher, a second copy of one the
    // server holds.
    ctx.Escrever(
        "update vale_credito set vac_excluido = 'S', sincronizacao = 1, erro_sincronizacao = null, "
        "metodo_sincronizacao = case when metodo_sincronizacao = 1 then 1 else 2 end "
        "where vac_idpk = :id and vac_empresa_idpk = :empresa",
        {{"id", db::Value(valeIdpk)}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  }, true);
}

}  // namespace kv::backoffice
