/**
 * A family of calls as the object that takes it on offers them: bound to that object, so without
 * their `this`.
 */
export type Offered<Calls> = { [Name in keyof Calls]: OmitThisParameter<Calls[Name]> };
