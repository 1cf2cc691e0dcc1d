// The message rules every message view shares: kinds, predicates, menus, labels and reply references.
export * from './messageKind';
export * from './messageText';
export * from './messageMenu';
export * from './replyReference';
