// The rules of the synchronisation-error console, apart from its widgets: the eight kinds of record
// that wait for upload (their list query, columns and texts), clearing the server's messages,
// sending one record again through the synchronisation service, and the program's exception log.
//
// Invariants:
// - Every list query runs on the read connection as the page defines it; keys reach the clearing
//   statements only as bound parameters (integer keys as integers, text keys as text), and an
//   integer-keyed page ignores a key that is not an integer.
// - Clearing and deleting run inside one ExecInTransaction: all or nothing, errors reach the caller.
// - A send answers the record's server id, empty when it was not sent; it never throws (errors are
//   logged with the page's tag and unit "frame.erros").
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv::sync {

struct TColunaErros {
  std::string titulo;
  int largura = 100;
  std::string campo;  // field of the query
};

struct TPaginaErros {
  std::string aba;          // "VENDA", ...
  std::string grade;        // grid name
  std::string titulo;       // title line
  std::string consulta;
  std::vector<TColunaErros> colunas;
  int colunaErro = 0;
  std::string limpar;       // update ... where <key> = :chave
  std::string limparTodos;
  bool chaveTexto = false;
  std::string aguardando, sucesso, falha, semInternet, tag;
};

// The eight record pages, in the console's order.
const std::vector<TPaginaErros>& PaginasErros();

// One loaded list: the cells of each row as text, in column order.
struct TListaErros {
  std::vector<std::vector<std::string>> linhas;
  bool Vazia() const { return linhas.empty(); }
};

TListaErros CarregarPagina(const TPaginaErros& p);
void LimparErro(const TPaginaErros& p, const std::string& chave);
void LimparTodosErros(const TPaginaErros& p);

// Sends the record of `linha` again (on a worker); answers the new server id (empty: not sent). For
// the NFC-e page an NFC-e that goes up with its sale answers empty and leaves the sale's new id in
// `vendaEnviada`: whether its NFC-e still waits is then read on the main thread (NfceDaVendaPendente).
std::string SincronizarRegistro(const TPaginaErros& p, const std::vector<std::string>& linha,
                                std::string* vendaEnviada = nullptr);
// Whether the NFC-e of the sale sent under `vendaIdpk` still waits for upload.
bool NfceDaVendaPendente(const std::string& vendaIdpk);

// The exception log page.
extern const std::vector<TColunaErros> kColunasLog;
TListaErros CarregarLog();
// The entry as JSON with an indentation of 2; the text itself when it is not JSON.
std::string FormatarErro(const std::string& conteudo);
void ExcluirErros();

// Status texts of the lists.
std::string TextoStatusCaixa(const std::string& status);
std::string TextoStatusNfce(const std::string& status);

}  // namespace kv::sync
