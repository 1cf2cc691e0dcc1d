/** The chat instance as the engine uses it: signals travel as custom messages of the signed-in user. */
export interface EngineChat {
  on?(eventName: string, handler: (event: { data?: unknown }) => void): void;
  off?(eventName: string, handler: (event: { data?: unknown }) => void): void;
  getLoginUser?(): string;
  createCustomMessage?(options: Record<string, unknown>): unknown;
  sendMessage?(message: unknown, options?: Record<string, unknown>): Promise<unknown>;
  getGroupList?(): Promise<unknown>;
  getGroupAttributes?(options: { groupID: string; keyList: string[] }): Promise<unknown>;
}

/** How the vendor engine answers an operation: what the engine says, wrapped. */
export interface EngineAnswer<T> {
  code: 0;
  message: 'success';
  data: T;
}
