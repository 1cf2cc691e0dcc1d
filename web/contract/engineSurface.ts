/** The names an engine module offers: its event table, call types and operations. */
export interface EngineModuleSurface {
  events: Record<string, string>;
  callTypes: Record<string, unknown>;
  /** Operations of the engine class itself. */
  staticOperations: string[];
  /** Operations of an engine instance. */
  operations: string[];
}

interface AnyEngineModule {
  TUICallEngine: object;
  TUICallEvent: Record<string, string>;
  TUICallType?: Record<string, unknown>;
}

function functionNames(target: object, stopAt: object | null): string[] {
  const names = new Set<string>();
  for (let level: object | null = target; level && level !== stopAt; level = Object.getPrototypeOf(level)) {
    for (const name of Object.getOwnPropertyNames(level)) {
      if (name === 'constructor') continue;
      const descriptor = Object.getOwnPropertyDescriptor(level, name);
      if (typeof descriptor?.value === 'function') names.add(name);
    }
  }
  return [...names].sort();
}

export function describeEngineModule(module: AnyEngineModule, instance: object): EngineModuleSurface {
  return {
    events: { ...module.TUICallEvent },
    callTypes: { ...(module.TUICallType ?? {}) },
    staticOperations: functionNames(module.TUICallEngine, Function.prototype),
    operations: functionNames(instance, Object.prototype),
  };
}
