import ts from 'typescript';

/** The field names of one kind of record the page reads, and how to find that record in the vendor's code. */
export interface RecordReads {
  /** Fields that together tell the record apart from every other shape in the vendor's code. */
  anchors: readonly string[];
  /** Each value the page reads: the field names it tries, in turn. */
  reads: readonly (readonly string[])[];
}

/**
 * Every shape of record the code builds: the fields each class assigns to `this` (in its
 * constructor and methods) and the keys of each object literal.
 */
export function shapesOf(source: string): ReadonlySet<string>[] {
  const file = ts.createSourceFile('package.js', source, ts.ScriptTarget.Latest, false, ts.ScriptKind.JS);
  const shapes: Set<string>[] = [];
  const classFields = (owner: ts.ClassLikeDeclaration): Set<string> => {
    const fields = new Set<string>();
    const walk = (node: ts.Node): void => {
      if (ts.isClassLike(node)) return;
      if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.EqualsToken && ts.isPropertyAccessExpression(node.left) && node.left.expression.kind === ts.SyntaxKind.ThisKeyword) {
        fields.add(node.left.name.text);
      }
      ts.forEachChild(node, walk);
    };
    ts.forEachChild(owner, walk);
    return fields;
  };
  const visit = (node: ts.Node): void => {
    if (ts.isClassLike(node)) shapes.push(classFields(node));
    if (ts.isObjectLiteralExpression(node)) {
      const keys = node.properties.flatMap((property) => {
        const name = property.name;
        return name && (ts.isIdentifier(name) || ts.isStringLiteral(name)) ? [name.text] : [];
      });
      if (keys.length > 0) shapes.push(new Set(keys));
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return shapes;
}

/** The fields of a record kind in the code: of every shape that holds all its anchors. */
export function fieldsOfKind(shapes: readonly ReadonlySet<string>[], anchors: readonly string[]): Set<string> {
  const fields = new Set<string>();
  for (const shape of shapes) if (anchors.every((anchor) => shape.has(anchor))) for (const field of shape) fields.add(field);
  return fields;
}

/** The reads of `kind` that none of `fields` answers, as "kind: a|b". */
export function unmetReads(kind: string, fields: ReadonlySet<string>, reads: readonly (readonly string[])[]): string[] {
  return reads.filter((tried) => !tried.some((field) => fields.has(field))).map((tried) => `${kind}: ${tried.join('|')}`);
}

/** What the page reads that the vendor's code does not build, kind by kind; a kind whose anchors match nothing is named as such. */
export function unmetInVendor(source: string, table: Readonly<Record<string, RecordReads>>): string[] {
  const shapes = shapesOf(source);
  return Object.entries(table).flatMap(([kind, { anchors, reads }]) => {
    const fields = fieldsOfKind(shapes, anchors);
    return fields.size === 0 ? [`${kind}: no record with ${anchors.join(', ')}`] : unmetReads(kind, fields, reads);
  });
}
