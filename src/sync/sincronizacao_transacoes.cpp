#include "sync/sincronizacao_transacoes.h"

#include "core/dm.h"
#include "sync/gravador_lote.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

TGanchosVendaSinc& GanchosVendaSinc() {
  static TGanchosVendaSinc g;
  return g;
}

namespace transacoes {

std::unique_lock<std::recursive_timed_mutex> Travar() {
  return std::unique_lock<std::recursive_timed_mutex>(TravaSincronizacao());
}

void Exec(db::Query& q, const std::string& sql, const TParametros& params) {
  q.SetSQL(sql);
  for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
  q.ExecSQL();
}

std::unique_ptr<db::Query> Abrir(TSincronizacaoPai& s, const std::string& sql, const TParametros& params) {
  auto q = std::make_unique<db::Query>(*s.ConexaoSinc(), s.TransacaoSinc());
  q->SetSQL(sql);
  for (const auto& [nome, valor] : params) q->ParamByName(nome).SetValue(valor);
  q->Open();
  return q;
}

namespace {
// Every "status" of "sucesso" of an answer (its own, its records' and their objects', as the sale
// and NFC-e answers nest them) reads "erro".
void RebaixarSucesso(Json& body) {
  auto rebaixar = [](Json& o) {
    if (o.is_object() && o.contains("status") && o["status"].is_string() && o["status"] == "sucesso") o["status"] = "erro";
  };
  rebaixar(body);
  if (!body.contains("registros") || !body["registros"].is_array()) return;
  for (Json& registro : body["registros"]) {
    rebaixar(registro);
    if (registro.is_object())
      for (auto it = registro.begin(); it != registro.end(); ++it) rebaixar(it.value());
  }
}
}  // namespace

std::optional<Json> Corpo(const TSincronizacaoPai::TResultado& r, const TSincronizacaoPai* s, TLeitura leitura) {
  if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return std::nullopt;
  const int status = r.resposta->StatusCode();
  bool ok = false;
  Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
  if (!ok || !body.is_object()) {
    // Not the server's words: said as such at the run's end; the row stays to be sent again.
    RegistrarRespostaNaoCompreendida(status, r.resposta->GetResponseData(), "RespostaEnvio",
                                     s ? s->NomeUnidade() : std::string("sincronizacao.transacoes"));
    return std::nullopt;
  }
  if (leitura == TLeitura::Contem20 && std::to_string(status).find("20") == std::string::npos) return std::nullopt;
  if (status >= 200 && status <= 299) return body;
  if (leitura == TLeitura::So2xx) return std::nullopt;
  // Success only under 2xx: a gateway's 520 carrying a success-shaped body would mark rows as sent that the server
  // never stored (a failure reported as success). Any other status is a refusal, its messages read as such.
  RebaixarSucesso(body);
  return body;
}

bool SemRespostaOuPedeLogin(const IResponsePtr& r) { return !r || PedeReautenticacao(r); }
bool SoNaoAutorizado(const IResponsePtr& r) { return r && r->StatusCode() == 401; }

TSincronizacaoPai::TResultado EnviarReautenticando(TSincronizacaoPai& s, const std::function<IResponsePtr(IApi&)>& enviar,
                                                   bool (*pedeLogin)(const IResponsePtr&), bool repetir,
                                                   bool* repetida) {
  auto uma = [&]() -> IResponsePtr {
    try {
      return s.EnviarSemReautenticar(enviar);
    } catch (const std::exception&) {
      return nullptr;  // a request that raises counts as unanswered
    }
  };
  TSincronizacaoPai::TResultado out;
  out.resposta = uma();
  if (!pedeLogin(out.resposta) || !s.Reauthentication()) return out;
  out.resposta = nullptr;
  if (!s.Reauthentication()() || s.Token().empty()) {
    out.reautenticacaoFalhou = true;
    return out;
  }
  out.reautenticou = true;
  if (!repetir) return out;
  if (repetida) *repetida = true;
  out.resposta = uma();
  if (pedeLogin(out.resposta)) {
    // Refused or silent again after a new login: the send ends, as logging in and resending would loop for ever.
    out.resposta = nullptr;
    out.reautenticacaoFalhou = true;
  }
  return out;
}

std::optional<Json> EnviarLinha(TSincronizacaoPai& s, const std::function<IResponsePtr(IApi&)>& enviar, bool& parar,
                                bool repetir, TLeitura leitura) {
  const auto r = EnviarReautenticando(s, enviar, SemRespostaOuPedeLogin, repetir);
  if (r.reautenticacaoFalhou) parar = true;
  return Corpo(r, &s, leitura);
}

std::string Cortar8000(const std::string& mensagem) {
  size_t caracteres = 0, i = 0;
  while (i < mensagem.size()) {
    if (caracteres == 8000) return mensagem.substr(0, i);
    const unsigned char c = static_cast<unsigned char>(mensagem[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i += n;
    ++caracteres;
  }
  return mensagem;
}

std::string Aparar(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

long long Id(const std::string& texto) {
  long long v = 0;
  return core::TryStrToInt64(Aparar(texto), v) ? v : 0;
}

long long IdJson(const Json& obj, const std::string& caminho) { return Id(core::PegarJsonTexto(obj, caminho)); }

void RenumerarRecebimento(TSincronizacaoPai& s, const std::string& tipo, long long antigo, long long novo) {
  if (antigo == novo || novo <= 0) return;
  const bool cartao = tipo == "cartao";
  const std::string tabela = cartao ? "financeiro_movimento_cartao" : "financeiro_movimento_pix";
  const std::string id = cartao ? "fmc_idpk" : "fmp_idpk";
  const std::string vfp = cartao ? "vfp_antecipado_cartao_idpk" : "vfp_antecipado_pix_idpk";
  const std::string nfp = cartao ? "nfp_antecipado_cartao_idpk" : "nfp_antecipado_pix_idpk";
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  const TParametros ids = {{"novo", novo}, {"antigo", antigo}};
  auto existe = Abrir(s, "select count(*) from " + tabela + " where " + id + " = :novo", {{"novo", novo}});
  if (existe->Fields(0).AsLargeInt() > 0)
    Exec(q, "delete from " + tabela + " where " + id + " = :antigo", {{"antigo", antigo}});
  else
    Exec(q, "update " + tabela + " set " + id + " = :novo where " + id + " = :antigo", ids);
  Exec(q, "update venda_forma_pagamento set " + vfp + " = :novo where " + vfp + " = :antigo", ids);
  Exec(q, "update nfce_forma_pagamento set " + nfp + " = :novo where " + nfp + " = :antigo", ids);
}

void RenumerarRecebimentosDaResposta(TSincronizacaoPai& s, const Json& registro) {
  for (const auto& [membro, tipo, prefixo] :
       {std::tuple{"cartao", "cartao", "fmc"}, std::tuple{"banco_pix", "pix", "fmp"}}) {
    const Json* lista = nullptr;
    if (!core::TentarPegarJsonArray(registro, membro, lista)) continue;
    const std::string tabela = std::string(tipo) == "cartao" ? "financeiro_movimento_cartao" : "financeiro_movimento_pix";
    const std::string pre = prefixo;
    for (const Json& r : *lista) {
      if (!r.is_object()) continue;
      const long long novo = IdJson(r, pre + "_idpk");
      const std::string chave = core::PegarJsonTexto(r, pre + "_idempotente");
      if (novo <= 0 || Aparar(chave).empty()) continue;
      auto locais = Abrir(s, "select " + pre + "_idpk from " + tabela + " where " + pre + "_idempotente = :k and " + pre +
                                 "_idpk < 0",
                          {{"k", chave}});
      std::vector<long long> antigos;
      for (; !locais->Eof(); locais->Next()) antigos.push_back(locais->Fields(0).AsLargeInt());
      for (long long antigo : antigos) RenumerarRecebimento(s, tipo, antigo, novo);
    }
  }
}

std::string CortarCaracteres(const std::string& texto, size_t n) {
  size_t caracteres = 0, i = 0;
  while (i < texto.size()) {
    if (caracteres == n) return texto.substr(0, i);
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    ++caracteres;
  }
  return texto;
}

std::string AtualizaDescricaoLancamento(const std::string& descricao, const std::string& inserir) {
  const auto pos = descricao.find(" - ");
  if (pos == std::string::npos) return descricao;
  return descricao.substr(0, pos) + " " + inserir + descricao.substr(pos);
}

namespace {
db::Value Nulo(const std::string& t) { return Aparar(t).empty() ? db::Value() : db::Value(t); }
// The server's sale number as it is written to the sale and its NFC-e: 0 when the answer has none.
db::Value NumeroVenda(const std::string& t) { return Aparar(t).empty() ? db::Value(std::string("0")) : db::Value(t); }
}  // namespace

void RenumerarVenda(TSincronizacaoPai& s, long long antigo, long long novo, const std::string& numero) {
  if (antigo == novo) return;
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  const TParametros ids = {{"novo", novo}, {"antigo", antigo}};
  const TParametros textos = {{"novo", std::to_string(novo)}, {"antigo", std::to_string(antigo)}};
  Exec(q, "update venda set ven_origem_id = :novo, sincronizacao = 1 where (ven_origem_id = :antigo) and (ven_origem = 1)",
       textos);
  Exec(q, "update venda_itens set vei_venda_idpk = :novo where (vei_venda_idpk = :antigo)", ids);
  Exec(q, "update item_adicional set ita_venda_idpk = :novo where (ita_venda_idpk = :antigo)", ids);
  Exec(q, "update venda_forma_pagamento set vfp_venda_idpk = :novo where (vfp_venda_idpk = :antigo)", ids);
  Exec(q, "update financeiro_movimento_cartao set fmc_origem_id = :novo where fmc_origem_id = :antigo and fmc_origem = 1",
       textos);
  Exec(q, "update financeiro_movimento_pix set fmp_origem_id = :novo where fmp_origem_id = :antigo and fmp_origem = 1",
       textos);
  // Only the postings whose origin moves take the number: one received earlier under the new id has it already
  // and would get it twice ("Venda 55 55 - Maria"); a blank number leaves the text as it is.
  if (!Aparar(numero).empty()) {
    auto lancamentos = Abrir(s,
                             "select fcl_idpk, fcl_descricao from financeiro_conta_lancamento where fcl_origem_id = "
                             ":antigo and fcl_origem = 1",
                             {{"antigo", std::to_string(antigo)}});
    for (; !lancamentos->Eof(); lancamentos->Next()) {
      const std::string descricao = AtualizaDescricaoLancamento(lancamentos->Fields(1).AsString(), Aparar(numero));
      Exec(q, "update financeiro_conta_lancamento set fcl_descricao = :d where fcl_idpk = :id and fcl_origem_id = :antigo",
           {{"d", CortarCaracteres(descricao, 200)}, {"id", lancamentos->Fields(0).AsLargeInt()},
            {"antigo", std::to_string(antigo)}});
    }
  }
  // Fault mended (posting orphaned on the server): a sent posting would keep naming a sale id the server never had.
  // Postings the server holds already go up again with their new origin; the next receive would otherwise bring
  // the local id back here.
  Exec(q, "update financeiro_conta_lancamento set fcl_origem_id = :novo, sincronizacao = 1 where fcl_origem_id = :antigo "
          "and fcl_origem = 1",
       textos);
  Exec(q, "update nfce set nof_origem_id = :novo, pedido_numero = :numero where (nof_origem_id = :antigo)",
       {{"novo", std::to_string(novo)}, {"numero", NumeroVenda(numero)}, {"antigo", std::to_string(antigo)}});
  // Returns of the sale follow it: left behind they would name an id no sale has (the return loses its sale).
  Exec(q, "update devolucao set dev_venda_idpk = :novo where (dev_venda_idpk = :antigo)", ids);
}

void AceitarVenda(TSincronizacaoPai& s, long long antigo, long long novo, const std::string& numero,
                  const std::string& link) {
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  long long alvo = antigo;
  if (novo != antigo) {
    auto existe = Abrir(s, "select count(*) from venda where ven_idpk = :n", {{"n", novo}});
    if (existe->Fields(0).AsLargeInt() > 0) {
      // The server's copy is already here (received before this answer): the local copy gives way with its own
      // rows. Renumbering it onto the held id would break the primary key and fail the acceptance on every run.
      Exec(q, "delete from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk in (select vfp_idpk from "
              "venda_forma_pagamento where vfp_venda_idpk = :a)", {{"a", antigo}});
      for (const char* sql : {"delete from venda_forma_pagamento where vfp_venda_idpk = :a",
                              "delete from item_adicional where ita_venda_idpk = :a",
                              "delete from venda_itens where vei_venda_idpk = :a", "delete from venda where ven_idpk = :a"})
        Exec(q, sql, {{"a", antigo}});
      alvo = novo;
    }
  }
  Exec(q,
       "update venda set ven_idpk = :novo, ven_numero = :numero, ven_link_compartilhamento = :link, sincronizacao = 0, "
       "erro_sincronizacao = null where ven_idpk = :alvo",
       {{"novo", novo}, {"numero", NumeroVenda(numero)}, {"link", Nulo(link)}, {"alvo", alvo}});
  try {
    RenumerarVenda(s, antigo, novo, numero);
  } catch (const std::exception& e) {
    throw EReferenciasVenda(e.what());
  }
}

void ExcluirNfceLocal(TSincronizacaoPai& s, long long nfce) {
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  Exec(q, "delete from nfce_forma_pagamento_parcela where npp_nfce_forma_pagamento_idpk in (select nfp_idpk from "
          "nfce_forma_pagamento where nfp_nfce_idpk = :a)", {{"a", nfce}});
  for (const char* sql : {"delete from nfce_forma_pagamento where nfp_nfce_idpk = :a",
                          // Fault mended (corrupted data): left behind, the add-on rows stay orphaned
                          // and show on the next NFC-e that takes this local id.
                          "delete from item_adicional where ita_nfce_idpk = :a",
                          "delete from nfce_item where nfi_nfce_idpk = :a", "delete from nfce where nof_idpk = :a"})
    Exec(q, sql, {{"a", nfce}});
}

void AtualizarIdpkNfceItens(TSincronizacaoPai& s, long long antigo, long long novo) {
  if (antigo == novo) return;
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  const TParametros ids = {{"novo", novo}, {"antigo", antigo}};
  Exec(q, "update nfce_item set nfi_nfce_idpk = :novo where (nfi_nfce_idpk = :antigo)", ids);
  // Fault mended (corrupted data): add-ons left under the local id would be orphaned from the NFC-e and
  // show on the next one that takes that id.
  Exec(q, "update item_adicional set ita_nfce_idpk = :novo where (ita_nfce_idpk = :antigo)", ids);
  Exec(q, "update nfce_forma_pagamento set nfp_nfce_idpk = :novo where (nfp_nfce_idpk = :antigo)", ids);
  // Returns of the NFC-e follow it: left behind they would name an id no NFC-e has.
  Exec(q, "update devolucao set dev_nfce_idpk = :novo where (dev_nfce_idpk = :antigo)", ids);
}

void AceitarNfce(TSincronizacaoPai& s, long long antigo, const Json& resposta, bool linkVazioNulo) {
  const long long novo = IdJson(resposta, "nof_idpk");
  try {
    db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
    const std::string link = core::PegarJsonTexto(resposta, "nof_link_compartilhamento");
    long long alvo = antigo;
    if (novo != antigo) {
      auto existe = Abrir(s, "select count(*) from nfce where nof_idpk = :n", {{"n", novo}});
      if (existe->Fields(0).AsLargeInt() > 0) {
        // The server's copy is already here: the local one gives way with its rows. Renumbering it onto the held
        // id would break the primary key and fail the acceptance on every run.
        ExcluirNfceLocal(s, antigo);
        alvo = novo;
      }
    }
    // A blank XML reference in the answer keeps the local path: nulled, the device would lose the only reference
    // to the signed document it holds (its reprint and resend read it from there).
    Exec(q,
         "update nfce set nof_idpk = :novo, nof_link_compartilhamento = :link, nof_xml = coalesce(:xml, nof_xml), "
         "nof_canc_xml = coalesce(:canc, nof_canc_xml), sincronizacao = 0, erro_sincronizacao = null "
         "where nof_idpk = :alvo",
         {{"novo", novo}, {"link", linkVazioNulo ? Nulo(link) : db::Value(link)},
          {"xml", Nulo(core::PegarJsonTexto(resposta, "nof_xml"))},
          {"canc", Nulo(core::PegarJsonTexto(resposta, "nof_canc_xml"))}, {"alvo", alvo}});
  } catch (const std::exception& e) {
    throw EAceiteNfce(e.what(), "AtualizaDadosVenda5");
  }
  try {
    AtualizarIdpkNfceItens(s, antigo, novo);
  } catch (const std::exception& e) {
    throw EAceiteNfce(e.what(), "AtualizaDadosVenda6");
  }
}

bool GravarPaginaProtegida(TSincronizacaoPai& s, const TDownloadProtegido& d, const Json& registros, int* gravados) {
  if (gravados) *gravados = 0;
  TGravadorLote gravador(*s.ConexaoSinc(), s.TransacaoSinc(), d.tabela, d.chave);
  std::string colunas = "sincronizacao";
  for (const std::string& c : d.locais) colunas += ", " + c;
  bool ok = true;
  for (const Json& registro : registros) {
    if (!registro.is_object()) continue;
    if (d.chaveTexto ? !ChaveNaoVazia(registro, d.chave) : !ChaveNaoZero(registro, d.chave)) continue;
    // Fault mended: one transaction for the page would let one record that never writes roll back the page's
    // good ones on every receive, so they would never be stored; each record is its own.
    bool escrito = false;
    try {
      core::DM().ExecInTransaction(*s.TransacaoSinc(), [&] {
        gravador.Reiniciar();
        const std::string chave = core::PegarJsonTexto(registro, d.chave);
        const db::Value valor = d.chaveTexto ? db::Value(chave) : db::Value(Id(chave));
        auto local = Abrir(s, "select " + colunas + " from " + d.tabela + " where " + d.chave + " = :k", {{"k", valor}});
        Json linha = registro;
        if (!local->Eof()) {
          if (local->Fields(0).AsLargeInt() == 1 && (d.liberar.empty() || d.liberar != chave)) {
            if (d.aoPendente) d.aoPendente(registro);
            return;
          }
          for (size_t i = 0; i < d.locais.size(); ++i) {
            const db::Field& f = local->Fields(static_cast<int>(i + 1));
            if (f.IsNull()) linha.erase(d.locais[i]);  // left out: written as null, like a null kept here
            else if (f.Kind() == db::FieldKind::Integer || f.Kind() == db::FieldKind::SmallInt ||
                     f.Kind() == db::FieldKind::LargeInt)
              linha[d.locais[i]] = f.AsLargeInt();
            else
              linha[d.locais[i]] = f.AsString();
          }
        }
        for (const auto& [coluna, valorPadrao] : d.padroes)
          if (!linha.contains(coluna)) linha[coluna] = valorPadrao;
        gravador.Reservar(1);
        gravador.Adicionar(linha);
        gravador.Executar();
        escrito = true;
      }, false);
      if (escrito && gravados) ++*gravados;
    } catch (const std::exception& e) {
      gravador.Reiniciar();
      RegistrarExcecaoSinc(e.what(), d.tag, s.NomeUnidade());
      ok = false;
    }
  }
  return ok;
}

void VerificarLimite(size_t indice, size_t tamanho, const char* tabela) {
  if (indice < tamanho) return;
  throw std::runtime_error("Tentativa de preencher índice " + std::to_string(indice) + " acima do limite (" +
                           std::to_string(static_cast<long long>(tamanho) - 1) + ") em " + tabela + ".");
}

}  // namespace transacoes
}  // namespace kv::sync
