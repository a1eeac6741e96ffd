# The shell's resources: the stylesheet and the icon set (monochrome SVG from the breeze icon theme,
# installed by scripts/deps/shell.txt), built into the program under ":/icons/<name>.svg".
set(_icons
  menu-venda=actions/22/amarok_cart_view.svg
  menu-pedidos=actions/22/view-pim-tasks.svg
  menu-vendas=actions/22/view-financial-list.svg
  menu-cupons=actions/22/document-print.svg
  menu-devolucao=actions/22/edit-undo.svg
  menu-vale=actions/22/wallet-open.svg
  menu-clientes=actions/22/view-pim-contacts.svg
  menu-produtos=actions/22/package.svg
  menu-etiquetas=actions/22/tag.svg
  menu-receber=actions/22/view-bank.svg
  menu-caixa=actions/22/view-financial-account-cash.svg
  menu-gerencial=actions/22/office-chart-bar.svg
  menu-configuracao=actions/22/configure.svg
  menu-web=actions/22/globe.svg
  menu-fechar=actions/22/application-exit.svg
  menu-recolher=actions/22/sidebar-collapse-left.svg
  menu-expandir=actions/22/sidebar-expand-left.svg
  sincronizar=actions/22/view-refresh.svg
  usuario=actions/22/user-identity.svg
  suporte=actions/22/help-contents.svg
  tela-cheia=actions/22/view-fullscreen.svg
  tela-cheia-sair=actions/22/view-restore.svg
  minimizar=actions/22/window-minimize.svg
  maximizar=actions/22/window-maximize.svg
  restaurar=actions/22/window-restore.svg
  fechar=actions/22/window-close.svg
  seta-baixo=actions/22/arrow-down.svg
  voltar=actions/22/go-previous.svg
  sucesso=actions/22/dialog-ok.svg
  erro=status/22/dialog-error.svg
  aviso=status/22/dialog-warning.svg
  informacao=status/22/dialog-information.svg
  emissao-aguardando=status/22/data-warning.svg
  pergunta=actions/22/help-contextual.svg
  apagar=actions/22/edit-clear-locationbar-rtl.svg
  conversa=actions/22/dialog-messages.svg
  backup=actions/22/document-save.svg
  download=actions/22/download.svg
  atualizar=actions/22/cloud-download.svg
  novidades=actions/22/help-hint.svg
  lista-erros=actions/22/view-task.svg
  empresa=actions/22/go-home.svg
  ico-see-password-black=actions/22/view-visible.svg
  ico-not-see-password-black=actions/22/view-hidden.svg
)
kv_breeze_icons(_files "" ${_icons})
# The NFC-e panel's check and cross in a circle are drawn here: the icon theme has them only on squares.
foreach(_proprio emissao-sucesso emissao-erro)
  set(_arquivo ${PROJECT_SOURCE_DIR}/resources/icons/${_proprio}.svg)
  set_source_files_properties(${_arquivo} PROPERTIES QT_RESOURCE_ALIAS icons/${_proprio}.svg)
  list(APPEND _files ${_arquivo})
endforeach()
set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/style.qss PROPERTIES QT_RESOURCE_ALIAS style.qss)
list(APPEND _files ${PROJECT_SOURCE_DIR}/resources/style.qss)
qt_add_resources(kv_shell_screens shell_resources PREFIX "/" FILES ${_files})
